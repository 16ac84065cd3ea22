-- product_tax gains a required rate. Nothing references the table, so it is rebuilt
-- under a new name and swapped in; rows that exist get rate 0.
CREATE TABLE __new_product_tax (
  product_id text NOT NULL REFERENCES product(id) ON DELETE CASCADE,
  tax_id text NOT NULL REFERENCES tax(id) ON DELETE CASCADE,
  rate_bp integer NOT NULL,
  CONSTRAINT product_tax_rate_check CHECK (rate_bp BETWEEN 0 AND 10000)
);
--> statement-breakpoint
INSERT INTO __new_product_tax (product_id, tax_id, rate_bp)
  SELECT product_id, tax_id, 0 FROM product_tax;
--> statement-breakpoint
DROP TABLE product_tax;
--> statement-breakpoint
ALTER TABLE __new_product_tax RENAME TO product_tax;
--> statement-breakpoint
CREATE UNIQUE INDEX product_tax_unique ON product_tax (product_id, tax_id);
