CREATE TABLE repair_job (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  seq integer NOT NULL,
  number text NOT NULL,
  party_id text NOT NULL REFERENCES party(id) ON DELETE RESTRICT,
  received_on text NOT NULL,
  device_type text NOT NULL,
  device_other text,
  brand text,
  model text,
  serial text,
  accessories text,
  accessories_other text,
  condition text,
  faults text,
  work_to_do text,
  instructions text,
  technician_id text REFERENCES staff(id) ON DELETE SET NULL,
  estimate integer DEFAULT 0 NOT NULL,
  approved_amount integer,
  status text DEFAULT 'received' NOT NULL,
  invoice_document_id text,
  delivered_on text,
  photos text,
  created_by text,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT repair_job_status_check CHECK (status IN ('received','checking','waiting_approval','in_progress','ready','delivered','returned')),
  CONSTRAINT repair_job_device_type_check CHECK (device_type IN ('laptop','desktop','all_in_one','printer','monitor','phone','other')),
  CONSTRAINT repair_job_estimate_check CHECK (estimate >= 0),
  CONSTRAINT repair_job_approved_check CHECK (approved_amount IS NULL OR approved_amount >= 0),
  CONSTRAINT repair_job_delivered_check CHECK ((status = 'delivered') = (delivered_on IS NOT NULL))
);
--> statement-breakpoint
CREATE UNIQUE INDEX repair_job_invoice_unique ON repair_job (invoice_document_id)
  WHERE invoice_document_id IS NOT NULL;
--> statement-breakpoint
CREATE UNIQUE INDEX repair_job_number_unique ON repair_job (org_id, number);
--> statement-breakpoint
CREATE INDEX repair_job_org_date_idx ON repair_job (org_id, received_on, created_at, id);
--> statement-breakpoint
CREATE INDEX repair_job_org_status_date_idx ON repair_job (org_id, status, received_on, created_at, id);
--> statement-breakpoint
CREATE INDEX repair_job_party_idx ON repair_job (party_id);
--> statement-breakpoint
CREATE INDEX repair_job_serial_idx ON repair_job (serial);
--> statement-breakpoint
CREATE INDEX repair_job_technician_idx ON repair_job (technician_id);
--> statement-breakpoint
CREATE TABLE repair_job_event (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  job_id text NOT NULL REFERENCES repair_job(id) ON DELETE CASCADE,
  status text NOT NULL,
  note text,
  "by" text,
  at integer NOT NULL
);
--> statement-breakpoint
CREATE INDEX repair_job_event_job_idx ON repair_job_event (job_id, at);
--> statement-breakpoint
ALTER TABLE payment ADD repair_job_id text REFERENCES repair_job(id) ON DELETE RESTRICT;
--> statement-breakpoint
CREATE INDEX payment_repair_job_idx ON payment (repair_job_id);
--> statement-breakpoint
-- The reversal guard covers the new column too: only reversed_at may change.
DROP TRIGGER trg_payment_only_reverse;
--> statement-breakpoint
CREATE TRIGGER trg_payment_only_reverse
BEFORE UPDATE ON payment
FOR EACH ROW WHEN OLD.reversed_at IS NOT NULL
  OR NEW.reversed_at IS NULL
  OR NEW.id IS NOT OLD.id
  OR NEW.org_id IS NOT OLD.org_id
  OR NEW.document_id IS NOT OLD.document_id
  OR NEW.party_id IS NOT OLD.party_id
  OR NEW.direction IS NOT OLD.direction
  OR NEW.kind IS NOT OLD.kind
  OR NEW.method_id IS NOT OLD.method_id
  OR NEW.amount IS NOT OLD.amount
  OR NEW.paid_on IS NOT OLD.paid_on
  OR NEW.voucher_no IS NOT OLD.voucher_no
  OR NEW.note IS NOT OLD.note
  OR NEW.created_at IS NOT OLD.created_at
  OR NEW.voucher_direction IS NOT OLD.voucher_direction
  OR NEW.slip_uri IS NOT OLD.slip_uri
  OR NEW.repair_job_id IS NOT OLD.repair_job_id
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
-- capture: repair_job, repair_job_event, payment
