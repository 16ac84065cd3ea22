CREATE INDEX party_org_kind_name_idx ON party (org_id, kind, lower(name), id);
--> statement-breakpoint
CREATE INDEX product_org_name_idx ON product (org_id, lower(name), id);
--> statement-breakpoint
CREATE INDEX product_barcode_lookup_idx ON product (org_id, lower(trim(barcode)))
  WHERE archived_at IS NULL;
--> statement-breakpoint
CREATE INDEX expense_org_date_idx ON expense (org_id, expense_date, created_at, id);
