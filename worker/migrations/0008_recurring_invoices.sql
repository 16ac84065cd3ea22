CREATE TABLE recurring_invoice (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  party_id text NOT NULL REFERENCES party(id) ON DELETE RESTRICT,
  template text NOT NULL,
  unit text NOT NULL,
  day integer NOT NULL,
  start_date text NOT NULL,
  end_kind text NOT NULL,
  end_date text,
  end_count integer,
  status text DEFAULT 'active' NOT NULL,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT recurring_unit_check CHECK (unit IN ('week','month')),
  CONSTRAINT recurring_end_kind_check CHECK (end_kind IN ('date','count')),
  CONSTRAINT recurring_status_check CHECK (status IN ('active','stopped'))
);
--> statement-breakpoint
CREATE INDEX recurring_org_idx ON recurring_invoice (org_id, status);
--> statement-breakpoint
CREATE TABLE recurring_run (
  id text PRIMARY KEY NOT NULL,
  recurring_id text NOT NULL REFERENCES recurring_invoice(id) ON DELETE CASCADE,
  due_date text NOT NULL,
  status text DEFAULT 'queued' NOT NULL,
  invoice_id text REFERENCES document(id) ON DELETE SET NULL,
  created_at integer NOT NULL,
  CONSTRAINT recurring_run_status_check CHECK (status IN ('queued','generated','skipped'))
);
--> statement-breakpoint
CREATE UNIQUE INDEX recurring_run_due_unique ON recurring_run (recurring_id, due_date);
