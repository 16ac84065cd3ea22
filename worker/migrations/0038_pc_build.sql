CREATE TABLE pc_build (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  seq integer NOT NULL,
  number text NOT NULL,
  name text NOT NULL,
  party_id text REFERENCES party(id) ON DELETE RESTRICT,
  status text DEFAULT 'draft' NOT NULL,
  built_on text NOT NULL,
  note text,
  manual_total integer,
  discount_kind text,
  discount_value integer DEFAULT 0 NOT NULL,
  warranty_value integer DEFAULT 3 NOT NULL,
  warranty_unit text DEFAULT 'months' NOT NULL,
  show_part_prices integer DEFAULT true NOT NULL,
  built_by text REFERENCES staff(id) ON DELETE SET NULL,
  created_by text,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT pc_build_status_check CHECK (status IN ('draft','estimated','sold','void')),
  CONSTRAINT pc_build_discount_kind_check CHECK (discount_kind IS NULL OR discount_kind IN ('percent','amount')),
  CONSTRAINT pc_build_manual_total_check CHECK (manual_total IS NULL OR manual_total >= 0),
  CONSTRAINT pc_build_warranty_check CHECK (warranty_value >= 0 AND warranty_value <= 3650 AND warranty_unit IN ('days','months','years'))
);
--> statement-breakpoint
CREATE UNIQUE INDEX pc_build_number_unique ON pc_build (org_id, number);
--> statement-breakpoint
CREATE INDEX pc_build_built_by_idx ON pc_build (built_by);
--> statement-breakpoint
CREATE INDEX pc_build_org_date_idx ON pc_build (org_id, built_on, created_at, id);
--> statement-breakpoint
CREATE INDEX pc_build_org_status_date_idx ON pc_build (org_id, status, built_on, created_at, id);
--> statement-breakpoint
CREATE INDEX pc_build_party_idx ON pc_build (party_id);
--> statement-breakpoint
CREATE TABLE pc_build_part (
  id text PRIMARY KEY NOT NULL,
  build_id text NOT NULL REFERENCES pc_build(id) ON DELETE CASCADE,
  position integer NOT NULL,
  product_id text NOT NULL REFERENCES product(id) ON DELETE RESTRICT,
  description text NOT NULL,
  qty integer DEFAULT 1000 NOT NULL,
  rate integer DEFAULT 0 NOT NULL,
  warranty_value integer,
  warranty_unit text,
  note text,
  CONSTRAINT pc_build_part_qty_check CHECK (qty > 0),
  CONSTRAINT pc_build_part_rate_check CHECK (rate >= 0),
  CONSTRAINT pc_build_part_warranty_check CHECK ((warranty_value IS NULL AND warranty_unit IS NULL) OR (warranty_value IS NOT NULL AND warranty_unit IS NOT NULL AND warranty_value >= 0 AND warranty_value <= 3650 AND warranty_unit IN ('days','months','years')))
);
--> statement-breakpoint
CREATE UNIQUE INDEX pc_build_part_position_unique ON pc_build_part (build_id, position);
--> statement-breakpoint
CREATE INDEX pc_build_part_product_idx ON pc_build_part (product_id);
