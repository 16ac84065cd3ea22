ALTER TABLE organization ADD bill_black_white integer DEFAULT false NOT NULL;
--> statement-breakpoint
ALTER TABLE organization ADD bill_options text DEFAULT '{}' NOT NULL;
