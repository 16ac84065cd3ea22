CREATE TABLE custom_field (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  label text NOT NULL,
  created_at integer NOT NULL
);
--> statement-breakpoint
CREATE TABLE term_template (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  text text NOT NULL,
  is_default integer DEFAULT false NOT NULL,
  created_at integer NOT NULL
);
--> statement-breakpoint
ALTER TABLE organization ADD default_head_note text;
--> statement-breakpoint
ALTER TABLE organization ADD default_foot_note text;
--> statement-breakpoint
ALTER TABLE organization ADD bank_details text;
--> statement-breakpoint
ALTER TABLE organization ADD form_hidden text DEFAULT '[]' NOT NULL;
--> statement-breakpoint
ALTER TABLE organization ADD bill_template text DEFAULT 'classic' NOT NULL;
--> statement-breakpoint
ALTER TABLE organization ADD bill_hidden text DEFAULT '[]' NOT NULL;
--> statement-breakpoint
ALTER TABLE document ADD head_note text;
--> statement-breakpoint
ALTER TABLE document ADD foot_note text;
--> statement-breakpoint
ALTER TABLE document ADD custom_values text;
--> statement-breakpoint
ALTER TABLE document ADD signature text;
