CREATE TABLE cctv_project (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  seq integer NOT NULL,
  number text NOT NULL,
  name text NOT NULL,
  site text,
  party_id text NOT NULL REFERENCES party(id) ON DELETE RESTRICT,
  status text DEFAULT 'open' NOT NULL,
  started_on text NOT NULL,
  completed_on text,
  note text,
  invoice_document_id text,
  created_by text,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT cctv_project_status_check CHECK (status IN ('open','at_site','completed','void'))
);
--> statement-breakpoint
CREATE UNIQUE INDEX cctv_project_invoice_unique ON cctv_project (invoice_document_id)
  WHERE invoice_document_id IS NOT NULL;
--> statement-breakpoint
CREATE UNIQUE INDEX cctv_project_number_unique ON cctv_project (org_id, number);
--> statement-breakpoint
CREATE INDEX cctv_project_org_date_idx ON cctv_project (org_id, started_on, created_at, id);
--> statement-breakpoint
CREATE INDEX cctv_project_org_status_date_idx ON cctv_project (org_id, status, started_on, created_at, id);
--> statement-breakpoint
CREATE INDEX cctv_project_party_idx ON cctv_project (party_id);
--> statement-breakpoint
CREATE TABLE cctv_project_item (
  id text PRIMARY KEY NOT NULL,
  project_id text NOT NULL REFERENCES cctv_project(id) ON DELETE CASCADE,
  position integer NOT NULL,
  product_id text NOT NULL REFERENCES product(id) ON DELETE RESTRICT,
  description text NOT NULL,
  unit text,
  qty integer DEFAULT 1000 NOT NULL,
  rate integer DEFAULT 0 NOT NULL,
  discount_kind text,
  discount_value integer DEFAULT 0 NOT NULL,
  taxes text,
  serial_picks text,
  warranty_value integer,
  warranty_unit text,
  remaining_qty integer,
  service integer DEFAULT false NOT NULL,
  technician_id text REFERENCES staff(id) ON DELETE SET NULL,
  commission_kind text,
  commission_value integer DEFAULT 0 NOT NULL,
  CONSTRAINT cctv_project_item_qty_check CHECK (qty > 0),
  CONSTRAINT cctv_project_item_rate_check CHECK (rate >= 0)
);
--> statement-breakpoint
CREATE INDEX cctv_project_item_product_idx ON cctv_project_item (product_id);
--> statement-breakpoint
CREATE INDEX cctv_project_item_project_idx ON cctv_project_item (project_id, position, id);
--> statement-breakpoint
CREATE INDEX cctv_project_item_technician_idx ON cctv_project_item (technician_id);
--> statement-breakpoint
CREATE TABLE cctv_move (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  project_id text NOT NULL REFERENCES cctv_project(id) ON DELETE CASCADE,
  item_id text NOT NULL REFERENCES cctv_project_item(id) ON DELETE RESTRICT,
  entry_id text NOT NULL,
  kind text NOT NULL,
  qty integer NOT NULL,
  parts text NOT NULL,
  occurred_on text NOT NULL,
  note text,
  "by" text,
  created_at integer NOT NULL,
  voided_at integer,
  CONSTRAINT cctv_move_kind_check CHECK (kind IN ('send','return')),
  CONSTRAINT cctv_move_qty_check CHECK (qty > 0)
);
--> statement-breakpoint
CREATE INDEX cctv_move_entry_idx ON cctv_move (entry_id);
--> statement-breakpoint
CREATE INDEX cctv_move_item_idx ON cctv_move (item_id);
--> statement-breakpoint
CREATE INDEX cctv_move_project_idx ON cctv_move (project_id, created_at);
--> statement-breakpoint
CREATE TABLE cctv_event (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  project_id text NOT NULL REFERENCES cctv_project(id) ON DELETE CASCADE,
  kind text NOT NULL,
  document_id text,
  note text,
  "by" text,
  at integer NOT NULL
);
--> statement-breakpoint
CREATE INDEX cctv_event_project_idx ON cctv_event (project_id, at);
--> statement-breakpoint
ALTER TABLE payment ADD cctv_project_id text;
--> statement-breakpoint
CREATE INDEX payment_cctv_project_idx ON payment (cctv_project_id)
  WHERE cctv_project_id IS NOT NULL;
--> statement-breakpoint
ALTER TABLE document_line ADD cctv_item_id text;
--> statement-breakpoint
CREATE INDEX document_line_cctv_item_idx ON document_line (cctv_item_id)
  WHERE cctv_item_id IS NOT NULL;
--> statement-breakpoint
ALTER TABLE stock_movement ADD cctv_move_id text;
--> statement-breakpoint
CREATE INDEX stock_movement_cctv_move_idx ON stock_movement (cctv_move_id)
  WHERE cctv_move_id IS NOT NULL;
--> statement-breakpoint
ALTER TABLE product_serial ADD cctv_project_id text;
--> statement-breakpoint
CREATE INDEX product_serial_cctv_project_idx ON product_serial (cctv_project_id)
  WHERE cctv_project_id IS NOT NULL;
--> statement-breakpoint
-- The void guard covers the CCTV move too: only voided_at may change (and the void may
-- clear the document line).
DROP TRIGGER trg_stock_movement_only_void;
--> statement-breakpoint
CREATE TRIGGER trg_stock_movement_only_void
BEFORE UPDATE ON stock_movement
FOR EACH ROW WHEN OLD.voided_at IS NOT NULL
  OR NEW.voided_at IS NULL
  OR NEW.id IS NOT OLD.id
  OR NEW.org_id IS NOT OLD.org_id
  OR NEW.product_id IS NOT OLD.product_id
  OR NEW.document_id IS NOT OLD.document_id
  OR (NEW.document_line_id IS NOT OLD.document_line_id AND NEW.document_line_id IS NOT NULL)
  OR NEW.kind IS NOT OLD.kind
  OR NEW.qty IS NOT OLD.qty
  OR NEW.unit_cost IS NOT OLD.unit_cost
  OR NEW.occurred_on IS NOT OLD.occurred_on
  OR NEW.note IS NOT OLD.note
  OR NEW.created_at IS NOT OLD.created_at
  OR NEW.cctv_move_id IS NOT OLD.cctv_move_id
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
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
  OR NEW.cctv_project_id IS NOT OLD.cctv_project_id
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
-- capture: cctv_project, cctv_project_item, cctv_move, cctv_event
-- capture: payment, document_line, stock_movement, product_serial
