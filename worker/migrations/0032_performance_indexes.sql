CREATE INDEX document_org_type_issue_idx ON document (org_id, type, issue_date, created_at, id);
--> statement-breakpoint
CREATE INDEX payment_org_paid_on_idx ON payment (org_id, paid_on, created_at, id);
--> statement-breakpoint
CREATE INDEX stock_movement_cover_idx
  ON stock_movement (product_id, occurred_on, created_at, id, qty, unit_cost, voided_at);
