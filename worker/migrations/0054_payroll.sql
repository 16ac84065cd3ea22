CREATE TABLE worker (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  name text NOT NULL,
  phone text,
  staff_id text REFERENCES staff(id) ON DELETE SET NULL,
  pay_type text DEFAULT 'monthly' NOT NULL,
  rate integer DEFAULT 0 NOT NULL,
  paid_leave_days integer DEFAULT 0 NOT NULL,
  ot_rate integer DEFAULT 0 NOT NULL,
  ot_on integer DEFAULT false NOT NULL,
  bonus_on integer DEFAULT false NOT NULL,
  commission_on integer DEFAULT false NOT NULL,
  monthly_allowance integer DEFAULT 0 NOT NULL,
  pay_period text DEFAULT 'monthly' NOT NULL,
  started_on text,
  left_on text,
  archived_at integer,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT worker_pay_type_check CHECK (pay_type IN ('monthly','daily')),
  CONSTRAINT worker_pay_period_check CHECK (pay_period IN ('monthly','weekly') AND (pay_period = 'monthly' OR pay_type = 'daily')),
  CONSTRAINT worker_rate_check CHECK (rate >= 0 AND ot_rate >= 0 AND monthly_allowance >= 0),
  CONSTRAINT worker_paid_leave_check CHECK (paid_leave_days BETWEEN 0 AND 31),
  CONSTRAINT worker_dates_check CHECK (started_on IS NULL OR left_on IS NULL OR left_on >= started_on)
);
--> statement-breakpoint
CREATE UNIQUE INDEX worker_active_name_unique ON worker (org_id, lower(trim(name)))
  WHERE archived_at IS NULL;
--> statement-breakpoint
CREATE UNIQUE INDEX worker_active_staff_unique ON worker (staff_id)
  WHERE staff_id IS NOT NULL AND archived_at IS NULL;
--> statement-breakpoint
CREATE TABLE attendance (
  org_id text NOT NULL REFERENCES organization(id),
  worker_id text NOT NULL REFERENCES worker(id) ON DELETE RESTRICT,
  day text NOT NULL,
  status text NOT NULL,
  ot_minutes integer DEFAULT 0 NOT NULL,
  note text,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  PRIMARY KEY (worker_id, day),
  CONSTRAINT attendance_status_check CHECK (status IN ('present','absent','half','leave')),
  CONSTRAINT attendance_ot_check CHECK (ot_minutes BETWEEN 0 AND 1440)
);
--> statement-breakpoint
CREATE INDEX attendance_day_idx ON attendance (day);
--> statement-breakpoint
CREATE TABLE pay_item (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  worker_id text NOT NULL REFERENCES worker(id) ON DELETE RESTRICT,
  kind text NOT NULL,
  amount integer NOT NULL,
  given_on text NOT NULL,
  method_id text REFERENCES payment_method(id) ON DELETE RESTRICT,
  note text,
  voided_at integer,
  created_at integer NOT NULL,
  CONSTRAINT pay_item_kind_check CHECK (kind IN ('advance','bonus','allowance')),
  CONSTRAINT pay_item_amount_check CHECK (amount > 0)
);
--> statement-breakpoint
CREATE INDEX pay_item_worker_idx ON pay_item (worker_id, given_on);
--> statement-breakpoint
CREATE TABLE pay_run (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  worker_id text NOT NULL REFERENCES worker(id) ON DELETE RESTRICT,
  period_from text NOT NULL,
  period_to text NOT NULL,
  base integer NOT NULL,
  deduction integer NOT NULL,
  ot integer NOT NULL,
  bonus integer NOT NULL,
  commission integer NOT NULL,
  gross integer NOT NULL,
  advance_deducted integer NOT NULL,
  advance_carried integer NOT NULL,
  net integer NOT NULL,
  details text DEFAULT '{}' NOT NULL,
  paid_on text NOT NULL,
  method_id text REFERENCES payment_method(id) ON DELETE RESTRICT,
  expense_id text REFERENCES expense(id) ON DELETE SET NULL,
  voided_at integer,
  created_at integer NOT NULL,
  CONSTRAINT pay_run_period_check CHECK (period_from <= period_to),
  CONSTRAINT pay_run_money_check CHECK (base >= 0 AND deduction >= 0 AND ot >= 0 AND bonus >= 0 AND commission >= 0 AND advance_deducted >= 0 AND advance_carried >= 0 AND net >= 0),
  CONSTRAINT pay_run_sum_check CHECK (gross = base - deduction + ot + bonus + commission AND net = gross - advance_deducted)
);
--> statement-breakpoint
CREATE INDEX pay_run_expense_idx ON pay_run (expense_id)
  WHERE expense_id IS NOT NULL;
--> statement-breakpoint
CREATE INDEX pay_run_worker_idx ON pay_run (worker_id, period_from);
--> statement-breakpoint
-- Pay given and pay runs are a ledger: never deleted, changed only by their void.
CREATE TRIGGER trg_pay_item_no_delete
BEFORE DELETE ON pay_item
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE TRIGGER trg_pay_run_no_delete
BEFORE DELETE ON pay_run
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE TRIGGER trg_pay_item_only_void
BEFORE UPDATE ON pay_item
FOR EACH ROW WHEN OLD.voided_at IS NOT NULL
  OR NEW.voided_at IS NULL
  OR NEW.id IS NOT OLD.id
  OR NEW.org_id IS NOT OLD.org_id
  OR NEW.worker_id IS NOT OLD.worker_id
  OR NEW.kind IS NOT OLD.kind
  OR NEW.amount IS NOT OLD.amount
  OR NEW.given_on IS NOT OLD.given_on
  OR NEW.method_id IS NOT OLD.method_id
  OR NEW.note IS NOT OLD.note
  OR NEW.created_at IS NOT OLD.created_at
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
-- A pay run changes only by its void (once) and by losing its salary expense: voiding a
-- pay run deletes that expense, whose delete clears expense_id before or after the void.
CREATE TRIGGER trg_pay_run_only_void
BEFORE UPDATE ON pay_run
FOR EACH ROW WHEN NEW.id IS NOT OLD.id
  OR NEW.org_id IS NOT OLD.org_id
  OR NEW.worker_id IS NOT OLD.worker_id
  OR NEW.period_from IS NOT OLD.period_from
  OR NEW.period_to IS NOT OLD.period_to
  OR NEW.base IS NOT OLD.base
  OR NEW.deduction IS NOT OLD.deduction
  OR NEW.ot IS NOT OLD.ot
  OR NEW.bonus IS NOT OLD.bonus
  OR NEW.commission IS NOT OLD.commission
  OR NEW.gross IS NOT OLD.gross
  OR NEW.advance_deducted IS NOT OLD.advance_deducted
  OR NEW.advance_carried IS NOT OLD.advance_carried
  OR NEW.net IS NOT OLD.net
  OR NEW.details IS NOT OLD.details
  OR NEW.paid_on IS NOT OLD.paid_on
  OR NEW.method_id IS NOT OLD.method_id
  OR NEW.created_at IS NOT OLD.created_at
  OR (NEW.expense_id IS NOT OLD.expense_id AND NEW.expense_id IS NOT NULL)
  OR (NEW.voided_at IS NOT OLD.voided_at AND (OLD.voided_at IS NOT NULL OR NEW.voided_at IS NULL))
  OR (NEW.voided_at IS OLD.voided_at AND NEW.expense_id IS OLD.expense_id)
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
-- capture: worker, attendance, pay_item, pay_run
