ALTER TABLE custom_field ADD scope text DEFAULT 'invoice' NOT NULL;
--> statement-breakpoint
ALTER TABLE document_line ADD custom_values text;
