-- Posted money and stock are never edited or deleted: a wrong entry is reversed or
-- voided and written again.
CREATE TRIGGER trg_payment_no_delete
BEFORE DELETE ON payment
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE TRIGGER trg_payment_only_reverse
BEFORE UPDATE ON payment
FOR EACH ROW WHEN OLD.reversed_at IS NOT NULL
  OR NEW.reversed_at IS NULL
  OR NEW.id IS NOT OLD.id
  OR NEW.org_id IS NOT OLD.org_id
  OR NEW.document_id IS NOT OLD.document_id
  OR NEW.party_id IS NOT OLD.party_id
  OR NEW.direction IS NOT OLD.direction
  OR NEW.kind IS NOT OLD.kind
  OR NEW.method_id IS NOT OLD.method_id
  OR NEW.amount IS NOT OLD.amount
  OR NEW.paid_on IS NOT OLD.paid_on
  OR NEW.voucher_no IS NOT OLD.voucher_no
  OR NEW.note IS NOT OLD.note
  OR NEW.created_at IS NOT OLD.created_at
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE TRIGGER trg_credit_allocation_no_delete
BEFORE DELETE ON credit_allocation
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE TRIGGER trg_credit_allocation_only_reverse
BEFORE UPDATE ON credit_allocation
FOR EACH ROW WHEN OLD.reversed_at IS NOT NULL
  OR NEW.reversed_at IS NULL
  OR NEW.id IS NOT OLD.id
  OR NEW.org_id IS NOT OLD.org_id
  OR NEW.credit_note_id IS NOT OLD.credit_note_id
  OR NEW.invoice_id IS NOT OLD.invoice_id
  OR NEW.amount IS NOT OLD.amount
  OR NEW.created_at IS NOT OLD.created_at
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE TRIGGER trg_stock_movement_no_delete
BEFORE DELETE ON stock_movement
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE TRIGGER trg_stock_movement_only_void
BEFORE UPDATE ON stock_movement
FOR EACH ROW WHEN OLD.voided_at IS NOT NULL
  OR NEW.voided_at IS NULL
  OR NEW.id IS NOT OLD.id
  OR NEW.org_id IS NOT OLD.org_id
  OR NEW.product_id IS NOT OLD.product_id
  OR NEW.document_id IS NOT OLD.document_id
  OR NEW.document_line_id IS NOT OLD.document_line_id
  OR NEW.kind IS NOT OLD.kind
  OR NEW.qty IS NOT OLD.qty
  OR NEW.unit_cost IS NOT OLD.unit_cost
  OR NEW.occurred_on IS NOT OLD.occurred_on
  OR NEW.note IS NOT OLD.note
  OR NEW.created_at IS NOT OLD.created_at
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE VIEW v_stock_on_hand AS
  SELECT product_id, SUM(qty) AS qty
  FROM stock_movement
  WHERE voided_at IS NULL
  GROUP BY product_id;
--> statement-breakpoint
CREATE VIEW v_document_paid AS
  SELECT document_id, SUM(amount) AS paid
  FROM (
    SELECT document_id, amount FROM payment
    WHERE document_id IS NOT NULL AND reversed_at IS NULL
    UNION ALL
    SELECT invoice_id AS document_id, amount FROM credit_allocation
    WHERE reversed_at IS NULL
  )
  GROUP BY document_id;
