-- The void of a movement may also clear its document line, so that an issued document
-- being edited can drop a line whose movements were voided.
DROP TRIGGER trg_stock_movement_only_void;
--> statement-breakpoint
CREATE TRIGGER trg_stock_movement_only_void
BEFORE UPDATE ON stock_movement
FOR EACH ROW WHEN OLD.voided_at IS NOT NULL
  OR NEW.voided_at IS NULL
  OR NEW.id IS NOT OLD.id
  OR NEW.org_id IS NOT OLD.org_id
  OR NEW.product_id IS NOT OLD.product_id
  OR NEW.document_id IS NOT OLD.document_id
  OR (NEW.document_line_id IS NOT OLD.document_line_id AND NEW.document_line_id IS NOT NULL)
  OR NEW.kind IS NOT OLD.kind
  OR NEW.qty IS NOT OLD.qty
  OR NEW.unit_cost IS NOT OLD.unit_cost
  OR NEW.occurred_on IS NOT OLD.occurred_on
  OR NEW.note IS NOT OLD.note
  OR NEW.created_at IS NOT OLD.created_at
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
