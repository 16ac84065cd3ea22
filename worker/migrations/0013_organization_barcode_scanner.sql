ALTER TABLE organization ADD barcode_enabled integer DEFAULT true NOT NULL;
--> statement-breakpoint
ALTER TABLE organization ADD barcode_scanner text DEFAULT 'camera' NOT NULL;
