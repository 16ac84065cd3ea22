CREATE TABLE tax_rate (
  id text PRIMARY KEY NOT NULL,
  tax_id text NOT NULL REFERENCES tax(id) ON DELETE CASCADE,
  rate_bp integer NOT NULL,
  created_at integer NOT NULL,
  CONSTRAINT tax_rate_rate_check CHECK (rate_bp BETWEEN 0 AND 10000)
);
--> statement-breakpoint
CREATE UNIQUE INDEX tax_rate_unique ON tax_rate (tax_id, rate_bp);
--> statement-breakpoint
ALTER TABLE document_line_tax ADD rate_bp integer;
--> statement-breakpoint
-- Every tax that exists offers its own rate as its first rate, dated with the tax.
INSERT INTO tax_rate (id, tax_id, rate_bp, created_at)
  SELECT lower(hex(randomblob(16))), id, rate_bp, created_at FROM tax;
