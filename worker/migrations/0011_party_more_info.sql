ALTER TABLE party ADD contact_name text;
--> statement-breakpoint
ALTER TABLE party ADD shipping_address text;
--> statement-breakpoint
ALTER TABLE party ADD business_detail text;
