CREATE TABLE partner (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  name text NOT NULL,
  phone text,
  note text,
  rule_kind text DEFAULT 'full' NOT NULL,
  rule_bp integer DEFAULT 0 NOT NULL,
  archived_at integer,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  version integer DEFAULT 1 NOT NULL,
  CONSTRAINT partner_rule_kind_check CHECK (rule_kind IN ('full','commission','profit_share')),
  CONSTRAINT partner_rule_bp_check CHECK (rule_bp BETWEEN 0 AND 10000)
);
--> statement-breakpoint
CREATE UNIQUE INDEX partner_active_name_unique ON partner (org_id, lower(trim(name)))
  WHERE archived_at IS NULL;
--> statement-breakpoint
CREATE TABLE partner_entry (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  partner_id text NOT NULL REFERENCES partner(id) ON DELETE RESTRICT,
  kind text NOT NULL,
  amount integer NOT NULL,
  entry_on text NOT NULL,
  method_id text REFERENCES payment_method(id) ON DELETE RESTRICT,
  note text,
  voided_at integer,
  created_at integer NOT NULL,
  CONSTRAINT partner_entry_kind_check CHECK (kind IN ('paid_to_partner','received_from_partner','opening_due_to_partner','opening_owed_by_partner')),
  CONSTRAINT partner_entry_amount_check CHECK (amount > 0)
);
--> statement-breakpoint
CREATE INDEX partner_entry_partner_idx ON partner_entry (partner_id, entry_on, created_at);
--> statement-breakpoint
CREATE TABLE stock_owner_move (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  product_id text NOT NULL REFERENCES product(id) ON DELETE RESTRICT,
  partner_id text NOT NULL REFERENCES partner(id) ON DELETE RESTRICT,
  movement_id text REFERENCES stock_movement(id) ON DELETE RESTRICT,
  kind text NOT NULL,
  qty integer NOT NULL,
  unit_cost integer DEFAULT 0 NOT NULL,
  rule_kind text,
  rule_bp integer,
  occurred_on text NOT NULL,
  note text,
  voided_at integer,
  created_at integer NOT NULL,
  CONSTRAINT stock_owner_move_kind_check CHECK (kind IN ('move','transfer')),
  CONSTRAINT stock_owner_move_qty_check CHECK (qty != 0),
  CONSTRAINT stock_owner_move_link_check CHECK ((kind = 'move') = (movement_id IS NOT NULL)),
  CONSTRAINT stock_owner_move_cost_check CHECK (unit_cost >= 0),
  CONSTRAINT stock_owner_move_rule_check CHECK ((rule_kind IS NULL) = (rule_bp IS NULL) AND (rule_kind IS NULL OR rule_kind IN ('full','commission','profit_share')) AND (rule_bp IS NULL OR rule_bp BETWEEN 0 AND 10000))
);
--> statement-breakpoint
CREATE INDEX stock_owner_move_holding_idx ON stock_owner_move (product_id, partner_id, voided_at, qty);
--> statement-breakpoint
CREATE INDEX stock_owner_move_movement_idx ON stock_owner_move (movement_id);
--> statement-breakpoint
CREATE INDEX stock_owner_move_partner_idx ON stock_owner_move (partner_id, voided_at, occurred_on);
--> statement-breakpoint
ALTER TABLE document_line ADD partner_id text REFERENCES partner(id) ON DELETE RESTRICT;
--> statement-breakpoint
CREATE INDEX document_line_partner_idx ON document_line (partner_id)
  WHERE partner_id IS NOT NULL;
--> statement-breakpoint
ALTER TABLE expense ADD partner_id text REFERENCES partner(id) ON DELETE RESTRICT;
--> statement-breakpoint
ALTER TABLE expense ADD partner_way text
  CONSTRAINT expense_partner_way_check CHECK ((partner_id IS NULL) = (partner_way IS NULL) AND (partner_way IS NULL OR partner_way IN ('paid_by','charged_to')));
--> statement-breakpoint
CREATE INDEX expense_partner_idx ON expense (partner_id, expense_date)
  WHERE partner_id IS NOT NULL;
--> statement-breakpoint
ALTER TABLE staff ADD partner_id text REFERENCES partner(id) ON DELETE RESTRICT;
--> statement-breakpoint
ALTER TABLE staff ADD permissions_version integer;
--> statement-breakpoint
ALTER TABLE product_serial ADD partner_id text REFERENCES partner(id) ON DELETE RESTRICT;
--> statement-breakpoint
ALTER TABLE product_batch ADD partner_id text REFERENCES partner(id) ON DELETE RESTRICT;
--> statement-breakpoint
ALTER TABLE product ADD partner_id text REFERENCES partner(id) ON DELETE RESTRICT;
--> statement-breakpoint
-- Money between the shop and a partner is a ledger: never deleted, changed only by its void.
CREATE TRIGGER trg_partner_entry_no_delete
BEFORE DELETE ON partner_entry
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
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
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
-- Partner ownership of stock is a ledger too.
CREATE TRIGGER trg_stock_owner_move_no_delete
BEFORE DELETE ON stock_owner_move
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE TRIGGER trg_stock_owner_move_only_void
BEFORE UPDATE ON stock_owner_move
FOR EACH ROW WHEN OLD.voided_at IS NOT NULL
  OR NEW.voided_at IS NULL
  OR NEW.id IS NOT OLD.id
  OR NEW.org_id IS NOT OLD.org_id
  OR NEW.product_id IS NOT OLD.product_id
  OR NEW.partner_id IS NOT OLD.partner_id
  OR NEW.movement_id IS NOT OLD.movement_id
  OR NEW.kind IS NOT OLD.kind
  OR NEW.qty IS NOT OLD.qty
  OR NEW.unit_cost IS NOT OLD.unit_cost
  OR NEW.rule_kind IS NOT OLD.rule_kind
  OR NEW.rule_bp IS NOT OLD.rule_bp
  OR NEW.occurred_on IS NOT OLD.occurred_on
  OR NEW.note IS NOT OLD.note
  OR NEW.created_at IS NOT OLD.created_at
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
-- An owner part lives exactly as long as its stock movement.
CREATE TRIGGER trg_stock_movement_owner_void
AFTER UPDATE OF voided_at ON stock_movement
FOR EACH ROW WHEN OLD.voided_at IS NULL AND NEW.voided_at IS NOT NULL
BEGIN
  UPDATE stock_owner_move SET voided_at = NEW.voided_at
  WHERE movement_id = NEW.id AND voided_at IS NULL;
END;
--> statement-breakpoint
-- capture: partner, partner_entry, stock_owner_move
-- capture: document_line, expense, staff, product_serial, product_batch, product
