CREATE TABLE product_tax (
  product_id text NOT NULL REFERENCES product(id) ON DELETE CASCADE,
  tax_id text NOT NULL REFERENCES tax(id) ON DELETE CASCADE
);
--> statement-breakpoint
CREATE UNIQUE INDEX product_tax_unique ON product_tax (product_id, tax_id);
--> statement-breakpoint
ALTER TABLE party ADD credit_limit integer DEFAULT 0 NOT NULL;
--> statement-breakpoint
ALTER TABLE product ADD allow_fraction integer DEFAULT true NOT NULL;
