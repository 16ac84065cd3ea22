CREATE TABLE document_sequence (
  org_id text NOT NULL REFERENCES organization(id),
  doc_type text NOT NULL,
  prefix text NOT NULL,
  next_seq integer DEFAULT 1 NOT NULL,
  PRIMARY KEY (org_id, doc_type)
);
--> statement-breakpoint
CREATE TABLE organization (
  id text PRIMARY KEY NOT NULL,
  name text NOT NULL,
  person_name text,
  address text,
  tax_id text,
  email text,
  phone text,
  website text,
  logo_path text,
  signature_path text,
  paid_stamp_enabled integer DEFAULT false NOT NULL,
  allow_negative_stock integer DEFAULT false NOT NULL,
  currency text DEFAULT 'LKR' NOT NULL,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL
);
--> statement-breakpoint
CREATE TABLE expense_category (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  name text NOT NULL
);
--> statement-breakpoint
CREATE TABLE party (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  kind text NOT NULL,
  name text NOT NULL,
  tax_id text,
  email text,
  phone text,
  address text,
  category_id text REFERENCES party_category(id) ON DELETE SET NULL,
  opening_balance integer DEFAULT 0 NOT NULL,
  archived_at integer,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT party_kind_check CHECK (kind IN ('client', 'supplier'))
);
--> statement-breakpoint
CREATE UNIQUE INDEX party_active_name_unique ON party (org_id, kind, lower(trim(name)))
  WHERE archived_at IS NULL;
--> statement-breakpoint
CREATE TABLE party_category (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  kind text NOT NULL,
  name text NOT NULL
);
--> statement-breakpoint
CREATE TABLE payment_method (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  name text NOT NULL,
  kind text DEFAULT 'other' NOT NULL,
  archived_at integer,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT payment_method_kind_check CHECK (kind IN ('cash', 'bank', 'other'))
);
--> statement-breakpoint
CREATE UNIQUE INDEX payment_method_active_name_unique ON payment_method (org_id, lower(trim(name)))
  WHERE archived_at IS NULL;
--> statement-breakpoint
CREATE TABLE product (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  name text NOT NULL,
  code text,
  barcode text,
  unit text NOT NULL,
  sale_rate integer DEFAULT 0 NOT NULL,
  buy_rate integer DEFAULT 0 NOT NULL,
  inventory_enabled integer DEFAULT false NOT NULL,
  min_stock integer DEFAULT 0 NOT NULL,
  opening_qty integer DEFAULT 0 NOT NULL,
  opening_cost integer DEFAULT 0 NOT NULL,
  opening_date text,
  category_id text REFERENCES product_category(id) ON DELETE SET NULL,
  supplier_id text REFERENCES party(id) ON DELETE SET NULL,
  description text,
  archived_at integer,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT product_min_stock_check CHECK (opening_qty = 0 OR min_stock <= opening_qty)
);
--> statement-breakpoint
CREATE UNIQUE INDEX product_active_name_unique ON product (org_id, lower(trim(name)))
  WHERE archived_at IS NULL;
--> statement-breakpoint
CREATE UNIQUE INDEX product_active_barcode_unique ON product (org_id, barcode)
  WHERE archived_at IS NULL AND barcode IS NOT NULL;
--> statement-breakpoint
CREATE INDEX product_category_idx ON product (category_id);
--> statement-breakpoint
CREATE TABLE product_category (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  name text NOT NULL
);
--> statement-breakpoint
CREATE TABLE tax (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  name text NOT NULL,
  rate_bp integer NOT NULL,
  inclusive integer DEFAULT false NOT NULL,
  withholding integer DEFAULT false NOT NULL,
  default_checked integer DEFAULT false NOT NULL,
  archived_at integer,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT tax_rate_check CHECK (rate_bp BETWEEN 0 AND 10000)
);
--> statement-breakpoint
CREATE UNIQUE INDEX tax_active_name_unique ON tax (org_id, lower(trim(name)))
  WHERE archived_at IS NULL;
