ALTER TABLE expense ADD slip_uri text;
--> statement-breakpoint
ALTER TABLE partner_entry ADD slip_uri text;
--> statement-breakpoint
-- The void guard covers the slip too, so that voiding an entry cannot swap its slip.
DROP TRIGGER trg_partner_entry_only_void;
--> statement-breakpoint
CREATE TRIGGER trg_partner_entry_only_void
BEFORE UPDATE ON partner_entry
FOR EACH ROW WHEN OLD.voided_at IS NOT NULL
  OR NEW.voided_at IS NULL
  OR NEW.id IS NOT OLD.id
  OR NEW.org_id IS NOT OLD.org_id
  OR NEW.partner_id IS NOT OLD.partner_id
  OR NEW.kind IS NOT OLD.kind
  OR NEW.amount IS NOT OLD.amount
  OR NEW.entry_on IS NOT OLD.entry_on
  OR NEW.method_id IS NOT OLD.method_id
  OR NEW.note IS NOT OLD.note
  OR NEW.created_at IS NOT OLD.created_at
  OR NEW.slip_uri IS NOT OLD.slip_uri
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
-- capture: expense, partner_entry
