CREATE TABLE credit_allocation (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  credit_note_id text NOT NULL REFERENCES document(id) ON DELETE RESTRICT,
  invoice_id text NOT NULL REFERENCES document(id) ON DELETE RESTRICT,
  amount integer NOT NULL,
  created_at integer NOT NULL,
  reversed_at integer,
  CONSTRAINT credit_allocation_amount_check CHECK (amount > 0)
);
--> statement-breakpoint
CREATE INDEX credit_allocation_credit_idx ON credit_allocation (credit_note_id);
--> statement-breakpoint
CREATE INDEX credit_allocation_invoice_idx ON credit_allocation (invoice_id);
--> statement-breakpoint
CREATE TABLE payment (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  document_id text REFERENCES document(id) ON DELETE RESTRICT,
  party_id text NOT NULL REFERENCES party(id) ON DELETE RESTRICT,
  direction text NOT NULL,
  kind text NOT NULL,
  method_id text REFERENCES payment_method(id) ON DELETE RESTRICT,
  amount integer NOT NULL,
  paid_on text NOT NULL,
  voucher_no text,
  note text,
  reversed_at integer,
  created_at integer NOT NULL,
  CONSTRAINT payment_direction_check CHECK (direction IN ('in','out')),
  CONSTRAINT payment_kind_check CHECK (kind IN ('receipt','writeoff','credit')),
  CONSTRAINT payment_amount_check CHECK (amount > 0)
);
--> statement-breakpoint
CREATE INDEX payment_document_idx ON payment (document_id);
--> statement-breakpoint
CREATE INDEX payment_party_idx ON payment (party_id);
--> statement-breakpoint
CREATE TABLE stock_movement (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  product_id text NOT NULL REFERENCES product(id) ON DELETE RESTRICT,
  document_id text REFERENCES document(id) ON DELETE RESTRICT,
  document_line_id text REFERENCES document_line(id) ON DELETE RESTRICT,
  kind text NOT NULL,
  qty integer NOT NULL,
  unit_cost integer,
  occurred_on text NOT NULL,
  note text,
  voided_at integer,
  created_at integer NOT NULL,
  CONSTRAINT stock_movement_kind_check CHECK (kind IN ('opening','sale','purchase','sale_return','purchase_return','adjustment','stock_take')),
  CONSTRAINT stock_movement_qty_check CHECK (qty != 0)
);
--> statement-breakpoint
CREATE INDEX stock_movement_document_idx ON stock_movement (document_id);
--> statement-breakpoint
CREATE INDEX stock_movement_product_idx ON stock_movement (product_id, occurred_on);
--> statement-breakpoint
CREATE TABLE expense (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  seq integer,
  number text NOT NULL,
  expense_date text NOT NULL,
  note text,
  total integer DEFAULT 0 NOT NULL,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL
);
--> statement-breakpoint
CREATE UNIQUE INDEX expense_number_unique ON expense (org_id, number);
--> statement-breakpoint
CREATE TABLE expense_line (
  id text PRIMARY KEY NOT NULL,
  expense_id text NOT NULL REFERENCES expense(id) ON DELETE CASCADE,
  category_id text NOT NULL REFERENCES expense_category(id) ON DELETE RESTRICT,
  amount integer NOT NULL,
  note text,
  CONSTRAINT expense_line_amount_check CHECK (amount > 0)
);
