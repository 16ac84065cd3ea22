ALTER TABLE commission ADD line_id text REFERENCES document_line(id) ON DELETE CASCADE;
--> statement-breakpoint
-- A document keeps at most one commission of its own (without a line), and each line at
-- most one.
DROP INDEX commission_document_unique;
--> statement-breakpoint
CREATE UNIQUE INDEX commission_document_unique ON commission (document_id)
  WHERE line_id IS NULL;
--> statement-breakpoint
CREATE UNIQUE INDEX commission_line_unique ON commission (line_id)
  WHERE line_id IS NOT NULL;
--> statement-breakpoint
ALTER TABLE product ADD kind text DEFAULT 'item' NOT NULL;
--> statement-breakpoint
ALTER TABLE product ADD commission_bp integer DEFAULT 0 NOT NULL;
--> statement-breakpoint
ALTER TABLE document_line ADD service integer DEFAULT false NOT NULL;
--> statement-breakpoint
ALTER TABLE document_line ADD service_cost integer DEFAULT 0 NOT NULL;
--> statement-breakpoint
ALTER TABLE document_line ADD staff_id text REFERENCES staff(id) ON DELETE SET NULL;
--> statement-breakpoint
ALTER TABLE document_line ADD commission_kind text;
--> statement-breakpoint
ALTER TABLE document_line ADD commission_value integer DEFAULT 0 NOT NULL;
--> statement-breakpoint
CREATE INDEX document_line_service_idx ON document_line (document_id, taxable, qty, service_cost)
  WHERE service = 1;
