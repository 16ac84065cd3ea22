CREATE TABLE stock_cost (
  movement_id text PRIMARY KEY NOT NULL REFERENCES stock_movement(id) ON DELETE CASCADE,
  org_id text NOT NULL REFERENCES organization(id),
  product_id text NOT NULL REFERENCES product(id) ON DELETE RESTRICT,
  occurred_on text NOT NULL,
  created_at integer NOT NULL,
  kind text NOT NULL,
  qty integer NOT NULL,
  document_id text,
  document_line_id text,
  value_change integer NOT NULL,
  cogs integer NOT NULL,
  on_hand integer NOT NULL,
  avg_cost integer NOT NULL,
  value integer NOT NULL
);
--> statement-breakpoint
CREATE INDEX stock_cost_date_idx ON stock_cost (org_id, occurred_on, kind, qty, value_change, cogs, product_id, document_id);
--> statement-breakpoint
CREATE INDEX stock_cost_line_idx ON stock_cost (document_line_id, value_change);
--> statement-breakpoint
CREATE INDEX stock_cost_product_idx ON stock_cost (product_id, occurred_on, created_at, movement_id, on_hand, avg_cost, value);
--> statement-breakpoint
CREATE TABLE stock_cost_dirty (
  product_id text PRIMARY KEY NOT NULL
);
--> statement-breakpoint
CREATE TABLE stock_cost_meta (
  org_id text PRIMARY KEY NOT NULL,
  method text NOT NULL,
  version integer NOT NULL
);
--> statement-breakpoint
-- Every write to the stock ledger, whatever its path, leaves the product's cost facts
-- marked stale; they are recomputed before the next read.
CREATE TRIGGER trg_stock_movement_cost_insert
AFTER INSERT ON stock_movement
FOR EACH ROW
BEGIN
  INSERT OR IGNORE INTO stock_cost_dirty (product_id) VALUES (NEW.product_id);
END;
--> statement-breakpoint
CREATE TRIGGER trg_stock_movement_cost_update
AFTER UPDATE ON stock_movement
FOR EACH ROW
BEGIN
  INSERT OR IGNORE INTO stock_cost_dirty (product_id) VALUES (NEW.product_id);
END;
--> statement-breakpoint
CREATE TRIGGER trg_stock_movement_cost_delete
AFTER DELETE ON stock_movement
FOR EACH ROW
BEGIN
  INSERT OR IGNORE INTO stock_cost_dirty (product_id) VALUES (OLD.product_id);
END;
--> statement-breakpoint
-- A change of valuation method throws away the shop's cost facts, so that the next read
-- rebuilds them all under the new method. A missing method counts as "average".
CREATE TRIGGER trg_organization_valuation_cost
AFTER UPDATE OF settings ON organization
FOR EACH ROW WHEN json_valid(OLD.settings) AND json_valid(NEW.settings)
  AND coalesce(json_extract(OLD.settings, '$.inventoryValuation'), 'average')
    IS NOT coalesce(json_extract(NEW.settings, '$.inventoryValuation'), 'average')
BEGIN
  DELETE FROM stock_cost_meta WHERE org_id = NEW.id;
END;
