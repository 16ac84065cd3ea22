CREATE TABLE supplier_claim (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  supplier_id text NOT NULL REFERENCES party(id) ON DELETE RESTRICT,
  product_id text NOT NULL REFERENCES product(id) ON DELETE RESTRICT,
  serial_id text REFERENCES product_serial(id) ON DELETE RESTRICT,
  serial_text text,
  qty integer NOT NULL,
  unit_cost integer NOT NULL,
  purchase_document_id text REFERENCES document(id) ON DELETE RESTRICT,
  customer_claim_id text REFERENCES warranty_claim(id) ON DELETE SET NULL,
  sent_on text NOT NULL,
  issue text NOT NULL,
  outcome text DEFAULT 'open' NOT NULL,
  outcome_on text,
  replacement_serial text,
  return_document_id text REFERENCES document(id) ON DELETE RESTRICT,
  notes text,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  CONSTRAINT supplier_claim_outcome_check CHECK (outcome IN ('open','repaired','replaced','credited','rejected')),
  CONSTRAINT supplier_claim_closed_check CHECK ((outcome = 'open' AND outcome_on IS NULL) OR (outcome != 'open' AND outcome_on IS NOT NULL)),
  CONSTRAINT supplier_claim_qty_check CHECK (qty > 0),
  CONSTRAINT supplier_claim_issue_check CHECK (length(trim(issue)) > 0)
);
--> statement-breakpoint
CREATE INDEX supplier_claim_customer_idx ON supplier_claim (customer_claim_id);
--> statement-breakpoint
CREATE INDEX supplier_claim_list_idx ON supplier_claim (org_id, outcome, sent_on, id);
--> statement-breakpoint
CREATE INDEX supplier_claim_product_idx ON supplier_claim (product_id);
--> statement-breakpoint
CREATE INDEX supplier_claim_serial_idx ON supplier_claim (serial_id);
--> statement-breakpoint
CREATE INDEX supplier_claim_supplier_idx ON supplier_claim (supplier_id, sent_on);
