CREATE TABLE document (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  type text NOT NULL,
  seq integer,
  number text,
  status text DEFAULT 'draft' NOT NULL,
  party_id text NOT NULL REFERENCES party(id) ON DELETE RESTRICT,
  issue_date text NOT NULL,
  due_date text,
  is_pos integer DEFAULT false NOT NULL,
  subtotal integer DEFAULT 0 NOT NULL,
  discount_total integer DEFAULT 0 NOT NULL,
  taxable_total integer DEFAULT 0 NOT NULL,
  inclusive_tax_total integer DEFAULT 0 NOT NULL,
  exclusive_tax_total integer DEFAULT 0 NOT NULL,
  withholding_total integer DEFAULT 0 NOT NULL,
  shipping integer DEFAULT 0 NOT NULL,
  total integer DEFAULT 0 NOT NULL,
  discount_level text DEFAULT 'overall' NOT NULL,
  discount_kind text,
  discount_value integer DEFAULT 0 NOT NULL,
  note text,
  terms text,
  source_document_id text REFERENCES document(id) ON DELETE RESTRICT,
  voided_at integer,
  void_reason text,
  created_by text,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT document_type_check CHECK (type IN ('invoice','sales_return','credit_note','estimate','sale_order','purchase','purchase_return','purchase_order','delivery_note')),
  CONSTRAINT document_status_check CHECK (status IN ('draft','issued','void')),
  CONSTRAINT document_discount_level_check CHECK (discount_level IN ('overall','item')),
  CONSTRAINT document_discount_kind_check CHECK (discount_kind IS NULL OR discount_kind IN ('percent','amount'))
);
--> statement-breakpoint
CREATE UNIQUE INDEX document_number_unique ON document (org_id, type, number);
--> statement-breakpoint
CREATE INDEX document_party_idx ON document (party_id);
--> statement-breakpoint
CREATE INDEX document_source_idx ON document (source_document_id);
--> statement-breakpoint
CREATE TABLE document_line (
  id text PRIMARY KEY NOT NULL,
  document_id text NOT NULL REFERENCES document(id) ON DELETE CASCADE,
  line_no integer NOT NULL,
  product_id text REFERENCES product(id) ON DELETE RESTRICT,
  description text NOT NULL,
  unit text,
  qty integer NOT NULL,
  rate integer NOT NULL,
  discount_kind text,
  discount_value integer DEFAULT 0 NOT NULL,
  amount integer DEFAULT 0 NOT NULL,
  discount integer DEFAULT 0 NOT NULL,
  taxable integer DEFAULT 0 NOT NULL,
  tax integer DEFAULT 0 NOT NULL,
  net integer DEFAULT 0 NOT NULL,
  source_line_id text REFERENCES document_line(id) ON DELETE RESTRICT,
  CONSTRAINT document_line_qty_check CHECK (qty >= 0),
  CONSTRAINT document_line_rate_check CHECK (rate >= 0)
);
--> statement-breakpoint
CREATE UNIQUE INDEX document_line_no_unique ON document_line (document_id, line_no);
--> statement-breakpoint
CREATE INDEX document_line_product_idx ON document_line (product_id);
--> statement-breakpoint
CREATE INDEX document_line_source_idx ON document_line (source_line_id);
--> statement-breakpoint
CREATE TABLE document_line_tax (
  line_id text NOT NULL REFERENCES document_line(id) ON DELETE CASCADE,
  tax_id text NOT NULL REFERENCES tax(id) ON DELETE RESTRICT,
  amount integer NOT NULL,
  PRIMARY KEY (line_id, tax_id)
);
