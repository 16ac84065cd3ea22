CREATE TABLE warranty_cover (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  kind text NOT NULL,
  document_id text NOT NULL REFERENCES document(id) ON DELETE RESTRICT,
  document_line_id text,
  build_id text REFERENCES pc_build(id) ON DELETE RESTRICT,
  product_id text REFERENCES product(id) ON DELETE RESTRICT,
  serial_id text REFERENCES product_serial(id) ON DELETE RESTRICT,
  party_id text NOT NULL REFERENCES party(id) ON DELETE RESTRICT,
  start_on text NOT NULL,
  end_on text NOT NULL,
  period_value integer NOT NULL,
  period_unit text NOT NULL,
  status text DEFAULT 'active' NOT NULL,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  CONSTRAINT warranty_cover_kind_check CHECK (kind IN ('unit','build')),
  CONSTRAINT warranty_cover_status_check CHECK (status IN ('active','void','claimed')),
  CONSTRAINT warranty_cover_period_check CHECK (period_value > 0 AND period_value <= 3650 AND period_unit IN ('days','months','years')),
  CONSTRAINT warranty_cover_shape_check CHECK ((kind = 'build' AND build_id IS NOT NULL) OR (kind = 'unit' AND product_id IS NOT NULL))
);
--> statement-breakpoint
CREATE INDEX warranty_cover_build_idx ON warranty_cover (build_id);
--> statement-breakpoint
CREATE INDEX warranty_cover_document_idx ON warranty_cover (document_id);
--> statement-breakpoint
CREATE INDEX warranty_cover_expiry_idx ON warranty_cover (org_id, status, end_on, id);
--> statement-breakpoint
CREATE INDEX warranty_cover_line_idx ON warranty_cover (document_line_id);
--> statement-breakpoint
CREATE INDEX warranty_cover_party_idx ON warranty_cover (party_id, end_on);
--> statement-breakpoint
CREATE INDEX warranty_cover_serial_idx ON warranty_cover (serial_id);
--> statement-breakpoint
ALTER TABLE document_line ADD build_id text REFERENCES pc_build(id);
--> statement-breakpoint
ALTER TABLE document_line ADD build_part_id text;
--> statement-breakpoint
CREATE INDEX document_line_build_idx ON document_line (build_id);
--> statement-breakpoint
ALTER TABLE pc_build ADD sold_document_id text;
--> statement-breakpoint
ALTER TABLE pc_build ADD sold_on text;
--> statement-breakpoint
ALTER TABLE pc_build ADD sold_price integer;
