ALTER TABLE payment ADD advance_of text;
--> statement-breakpoint
CREATE INDEX payment_advance_of_idx ON payment (advance_of, created_at)
  WHERE advance_of IS NOT NULL;
--> statement-breakpoint
ALTER TABLE cctv_event ADD moves text;
--> statement-breakpoint
ALTER TABLE sync_inbox ADD tries integer DEFAULT 0 NOT NULL;
--> statement-breakpoint
ALTER TABLE sync_inbox ADD held integer DEFAULT false NOT NULL;
--> statement-breakpoint
ALTER TABLE sync_state ADD reconcile_due integer DEFAULT false NOT NULL;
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
  OR NEW.slip_uri IS NOT OLD.slip_uri
  OR NEW.repair_job_id IS NOT OLD.repair_job_id
  OR NEW.cctv_project_id IS NOT OLD.cctv_project_id
  OR NEW.advance_of IS NOT OLD.advance_of
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
-- capture: payment, cctv_event
--> statement-breakpoint
-- Earlier builds could not send the new columns: a PC in a shop reads the whole shop
-- again (its own unsent changes go out first).
UPDATE sync_state SET cursor = 0, staged = 0 WHERE shop_id IS NOT NULL;
--> statement-breakpoint
DELETE FROM sync_inbox WHERE EXISTS (SELECT 1 FROM sync_state WHERE shop_id IS NOT NULL);
