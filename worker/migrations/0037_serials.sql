CREATE TABLE product_serial (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  product_id text NOT NULL REFERENCES product(id) ON DELETE RESTRICT,
  serial text NOT NULL,
  serial_key text NOT NULL,
  status text DEFAULT 'in_stock' NOT NULL,
  source text DEFAULT 'manual' NOT NULL,
  source_line_id text,
  received_on text,
  sold_line_id text REFERENCES document_line(id) ON DELETE RESTRICT,
  sold_on text,
  party_id text REFERENCES party(id) ON DELETE RESTRICT,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  CONSTRAINT product_serial_status_check CHECK (status IN ('in_stock','sold','faulty','void')),
  CONSTRAINT product_serial_source_check CHECK (source IN ('purchase','opening','manual','import')),
  CONSTRAINT product_serial_key_check CHECK (length(serial_key) > 0)
);
--> statement-breakpoint
CREATE UNIQUE INDEX product_serial_unique ON product_serial (org_id, product_id, serial_key);
--> statement-breakpoint
CREATE INDEX product_serial_list_idx ON product_serial (product_id, status, serial_key, id);
--> statement-breakpoint
CREATE INDEX product_serial_lookup_idx ON product_serial (org_id, serial_key);
--> statement-breakpoint
CREATE INDEX product_serial_party_idx ON product_serial (party_id);
--> statement-breakpoint
CREATE INDEX product_serial_sold_line_idx ON product_serial (sold_line_id);
--> statement-breakpoint
CREATE INDEX product_serial_source_line_idx ON product_serial (source_line_id);
--> statement-breakpoint
CREATE TABLE serial_event (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  serial_id text NOT NULL REFERENCES product_serial(id) ON DELETE RESTRICT,
  kind text NOT NULL,
  document_id text REFERENCES document(id) ON DELETE RESTRICT,
  document_line_id text,
  party_id text REFERENCES party(id) ON DELETE RESTRICT,
  occurred_on text NOT NULL,
  note text,
  created_at integer NOT NULL,
  CONSTRAINT serial_event_kind_check CHECK (kind IN ('received','sold','returned','faulty','voided','adjusted_out'))
);
--> statement-breakpoint
CREATE INDEX serial_event_document_idx ON serial_event (document_id);
--> statement-breakpoint
CREATE INDEX serial_event_serial_idx ON serial_event (serial_id);
--> statement-breakpoint
CREATE TABLE document_line_serial (
  line_id text NOT NULL REFERENCES document_line(id) ON DELETE CASCADE,
  serial_id text NOT NULL REFERENCES product_serial(id) ON DELETE RESTRICT,
  PRIMARY KEY (line_id, serial_id)
);
--> statement-breakpoint
CREATE INDEX document_line_serial_serial_idx ON document_line_serial (serial_id);
--> statement-breakpoint
ALTER TABLE document_line ADD pending_serials text;
--> statement-breakpoint
-- A sold unit stays on record: its sale points at it.
CREATE TRIGGER trg_product_serial_no_delete_sold
BEFORE DELETE ON product_serial
FOR EACH ROW WHEN OLD.status = 'sold'
BEGIN
  SELECT RAISE(ABORT, 'serial.sold_immutable');
END;
--> statement-breakpoint
-- The history of a serial is only ever appended to.
CREATE TRIGGER trg_serial_event_no_delete
BEFORE DELETE ON serial_event
FOR EACH ROW
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE TRIGGER trg_serial_event_no_update
BEFORE UPDATE ON serial_event
FOR EACH ROW
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
