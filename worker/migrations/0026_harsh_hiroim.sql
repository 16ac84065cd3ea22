ALTER TABLE payment_method ADD is_default integer DEFAULT false NOT NULL;
--> statement-breakpoint
ALTER TABLE product ADD image_uri text;
