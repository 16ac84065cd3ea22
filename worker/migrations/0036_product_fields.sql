ALTER TABLE product ADD brand text;
--> statement-breakpoint
ALTER TABLE product ADD model text;
--> statement-breakpoint
ALTER TABLE product ADD specs text;
--> statement-breakpoint
ALTER TABLE product ADD warranty_value integer DEFAULT 0 NOT NULL
  CONSTRAINT product_warranty_value_check CHECK (warranty_value >= 0 AND warranty_value <= 3650);
--> statement-breakpoint
ALTER TABLE product ADD warranty_unit text DEFAULT 'months' NOT NULL
  CONSTRAINT product_warranty_unit_check CHECK (warranty_unit IN ('days', 'months', 'years'));
--> statement-breakpoint
ALTER TABLE product ADD track_serials integer DEFAULT false NOT NULL;
