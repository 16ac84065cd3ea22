CREATE TABLE commission (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  document_id text NOT NULL REFERENCES document(id) ON DELETE CASCADE,
  staff_id text NOT NULL REFERENCES staff(id) ON DELETE RESTRICT,
  kind text NOT NULL,
  value integer NOT NULL,
  paid_amount integer DEFAULT 0 NOT NULL,
  paid_at integer,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT commission_kind_check CHECK (kind IN ('percent','amount')),
  CONSTRAINT commission_value_check CHECK (value >= 0 AND paid_amount >= 0)
);
--> statement-breakpoint
CREATE UNIQUE INDEX commission_document_unique ON commission (document_id);
--> statement-breakpoint
CREATE INDEX commission_staff_idx ON commission (staff_id);
--> statement-breakpoint
CREATE TABLE staff (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  name text NOT NULL,
  phone text,
  email text,
  role text NOT NULL,
  permissions text DEFAULT '[]' NOT NULL,
  pin_hash text,
  failed_attempts integer DEFAULT 0 NOT NULL,
  locked_until integer,
  active integer DEFAULT true NOT NULL,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT staff_role_check CHECK (role IN ('owner','manager','cashier','accountant'))
);
--> statement-breakpoint
CREATE INDEX staff_org_idx ON staff (org_id);
