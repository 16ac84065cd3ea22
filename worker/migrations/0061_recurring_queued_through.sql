-- How far each template's runs have been queued: every schedule date up to this day has
-- its run, or there is none left to queue. Kept on this PC only; null means not known, and
-- the next queueing walks the schedule from its start.
ALTER TABLE recurring_invoice ADD queued_through text;
--> statement-breakpoint
-- A changed schedule, from this PC or from a peer, is walked again from its start.
CREATE TRIGGER trg_recurring_invoice_schedule_requeue
AFTER UPDATE OF unit, day, start_date, end_kind, end_date, end_count ON recurring_invoice
FOR EACH ROW WHEN NEW.queued_through IS NOT NULL AND (
  NEW.unit IS NOT OLD.unit
  OR NEW.day IS NOT OLD.day
  OR NEW.start_date IS NOT OLD.start_date
  OR NEW.end_kind IS NOT OLD.end_kind
  OR NEW.end_date IS NOT OLD.end_date
  OR NEW.end_count IS NOT OLD.end_count)
BEGIN
  UPDATE recurring_invoice SET queued_through = NULL WHERE id = NEW.id;
END;
--> statement-breakpoint
-- A run taken away leaves its date to be queued again (and a count end one more to add).
CREATE TRIGGER trg_recurring_run_requeue
AFTER DELETE ON recurring_run
FOR EACH ROW
BEGIN
  UPDATE recurring_invoice SET queued_through = NULL WHERE id = OLD.recurring_id AND queued_through IS NOT NULL;
END;
