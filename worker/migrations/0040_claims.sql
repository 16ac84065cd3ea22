CREATE TABLE warranty_claim (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  build_id text REFERENCES pc_build(id) ON DELETE RESTRICT,
  document_id text REFERENCES document(id) ON DELETE RESTRICT,
  document_line_id text,
  cover_id text REFERENCES warranty_cover(id) ON DELETE SET NULL,
  cover_end_on text NOT NULL,
  product_id text REFERENCES product(id) ON DELETE RESTRICT,
  serial_id text REFERENCES product_serial(id) ON DELETE RESTRICT,
  party_id text NOT NULL REFERENCES party(id) ON DELETE RESTRICT,
  claimed_on text NOT NULL,
  issue text NOT NULL,
  outcome text DEFAULT 'open' NOT NULL,
  outcome_on text,
  replacement_serial_id text REFERENCES product_serial(id) ON DELETE RESTRICT,
  replacement_qty integer,
  stock_movement_id text REFERENCES stock_movement(id) ON DELETE RESTRICT,
  return_document_id text REFERENCES document(id) ON DELETE RESTRICT,
  override_reason text,
  notes text,
  created_by text,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  CONSTRAINT warranty_claim_outcome_check CHECK (outcome IN ('open','repaired','replaced','refunded','rejected')),
  CONSTRAINT warranty_claim_closed_check CHECK ((outcome = 'open' AND outcome_on IS NULL) OR (outcome != 'open' AND outcome_on IS NOT NULL)),
  CONSTRAINT warranty_claim_refund_check CHECK (outcome != 'refunded' OR return_document_id IS NOT NULL),
  CONSTRAINT warranty_claim_issue_check CHECK (length(trim(issue)) > 0)
);
--> statement-breakpoint
CREATE INDEX warranty_claim_build_idx ON warranty_claim (build_id);
--> statement-breakpoint
CREATE INDEX warranty_claim_cover_idx ON warranty_claim (cover_id);
--> statement-breakpoint
CREATE INDEX warranty_claim_date_idx ON warranty_claim (org_id, claimed_on, id);
--> statement-breakpoint
CREATE INDEX warranty_claim_document_idx ON warranty_claim (document_id);
--> statement-breakpoint
CREATE INDEX warranty_claim_list_idx ON warranty_claim (org_id, outcome, claimed_on, id);
--> statement-breakpoint
CREATE INDEX warranty_claim_party_idx ON warranty_claim (party_id, claimed_on);
--> statement-breakpoint
CREATE INDEX warranty_claim_replacement_idx ON warranty_claim (replacement_serial_id);
--> statement-breakpoint
CREATE INDEX warranty_claim_return_idx ON warranty_claim (return_document_id);
--> statement-breakpoint
CREATE INDEX warranty_claim_serial_idx ON warranty_claim (serial_id);
--> statement-breakpoint
CREATE TABLE warranty_claim_event (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  claim_id text NOT NULL REFERENCES warranty_claim(id) ON DELETE RESTRICT,
  kind text NOT NULL,
  occurred_on text NOT NULL,
  serial_id text REFERENCES product_serial(id) ON DELETE RESTRICT,
  document_id text REFERENCES document(id) ON DELETE RESTRICT,
  note text,
  created_at integer NOT NULL,
  CONSTRAINT warranty_claim_event_kind_check CHECK (kind IN ('opened','repaired','replaced','refunded','rejected','reopened','note'))
);
--> statement-breakpoint
CREATE INDEX warranty_claim_event_claim_idx ON warranty_claim_event (claim_id, created_at);
--> statement-breakpoint
-- The history of a claim is only ever appended to.
CREATE TRIGGER trg_warranty_claim_event_no_delete
BEFORE DELETE ON warranty_claim_event
FOR EACH ROW
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE TRIGGER trg_warranty_claim_event_no_update
BEFORE UPDATE ON warranty_claim_event
FOR EACH ROW
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
