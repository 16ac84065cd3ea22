ALTER TABLE payment ADD voucher_direction text;
--> statement-breakpoint
-- The reversal guard covers the new column too: only reversed_at may change.
DROP TRIGGER trg_payment_only_reverse;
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
  OR NEW.voucher_direction IS NOT OLD.voucher_direction
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
