CREATE TABLE product_batch (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  product_id text NOT NULL REFERENCES product(id) ON DELETE RESTRICT,
  batch_no text NOT NULL,
  batch_key text NOT NULL,
  expiry_on text,
  made_on text,
  cost_minor integer,
  received_on text,
  qty integer DEFAULT 0 NOT NULL,
  note text,
  created_at integer NOT NULL,
  updated_at integer NOT NULL,
  CONSTRAINT product_batch_key_check CHECK (length(batch_key) > 0)
);
--> statement-breakpoint
CREATE UNIQUE INDEX product_batch_unique ON product_batch (product_id, batch_key);
--> statement-breakpoint
CREATE INDEX product_batch_expiry_idx ON product_batch (org_id, expiry_on, id)
  WHERE qty <> 0;
--> statement-breakpoint
CREATE INDEX product_batch_product_idx ON product_batch (product_id, expiry_on, id);
--> statement-breakpoint
CREATE TABLE stock_batch_move (
  id text PRIMARY KEY NOT NULL,
  org_id text NOT NULL REFERENCES organization(id),
  product_id text NOT NULL REFERENCES product(id) ON DELETE RESTRICT,
  batch_id text NOT NULL REFERENCES product_batch(id) ON DELETE RESTRICT,
  movement_id text REFERENCES stock_movement(id) ON DELETE RESTRICT,
  kind text NOT NULL,
  qty integer NOT NULL,
  occurred_on text NOT NULL,
  note text,
  voided_at integer,
  created_at integer NOT NULL,
  CONSTRAINT stock_batch_move_kind_check CHECK (kind IN ('move','assign')),
  CONSTRAINT stock_batch_move_qty_check CHECK (qty != 0),
  CONSTRAINT stock_batch_move_link_check CHECK ((kind = 'move') = (movement_id IS NOT NULL))
);
--> statement-breakpoint
CREATE INDEX stock_batch_move_batch_idx ON stock_batch_move (batch_id, voided_at, qty);
--> statement-breakpoint
CREATE INDEX stock_batch_move_movement_idx ON stock_batch_move (movement_id);
--> statement-breakpoint
CREATE INDEX stock_batch_move_product_idx ON stock_batch_move (product_id, voided_at, batch_id, qty);
--> statement-breakpoint
CREATE TABLE document_line_batch (
  line_id text NOT NULL REFERENCES document_line(id) ON DELETE CASCADE,
  batch_id text NOT NULL REFERENCES product_batch(id) ON DELETE RESTRICT,
  qty integer NOT NULL,
  PRIMARY KEY (line_id, batch_id),
  CONSTRAINT document_line_batch_qty_check CHECK (qty > 0)
);
--> statement-breakpoint
CREATE INDEX document_line_batch_batch_idx ON document_line_batch (batch_id);
--> statement-breakpoint
ALTER TABLE product ADD batch_mode text DEFAULT 'off' NOT NULL
  CONSTRAINT product_batch_mode_check CHECK (batch_mode IN ('off', 'track', 'track_expiry'));
--> statement-breakpoint
ALTER TABLE product ADD parent_product_id text REFERENCES product(id);
--> statement-breakpoint
ALTER TABLE product ADD variant_size text;
--> statement-breakpoint
ALTER TABLE product ADD variant_colour text;
--> statement-breakpoint
CREATE INDEX product_parent_idx ON product (parent_product_id);
--> statement-breakpoint
CREATE UNIQUE INDEX product_variant_unique ON product (parent_product_id, lower(trim(coalesce(variant_size, ''))), lower(trim(coalesce(variant_colour, ''))))
  WHERE parent_product_id IS NOT NULL AND archived_at IS NULL;
--> statement-breakpoint
ALTER TABLE document_line ADD batch_no text;
--> statement-breakpoint
ALTER TABLE document_line ADD batch_expiry_on text;
--> statement-breakpoint
ALTER TABLE document_line ADD batch_made_on text;
--> statement-breakpoint
-- Batch parts are a ledger: never deleted, changed only by their void.
CREATE TRIGGER trg_stock_batch_move_no_delete
BEFORE DELETE ON stock_batch_move
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
CREATE TRIGGER trg_stock_batch_move_only_void
BEFORE UPDATE ON stock_batch_move
FOR EACH ROW WHEN OLD.voided_at IS NOT NULL
  OR NEW.voided_at IS NULL
  OR NEW.id IS NOT OLD.id
  OR NEW.org_id IS NOT OLD.org_id
  OR NEW.product_id IS NOT OLD.product_id
  OR NEW.batch_id IS NOT OLD.batch_id
  OR NEW.movement_id IS NOT OLD.movement_id
  OR NEW.kind IS NOT OLD.kind
  OR NEW.qty IS NOT OLD.qty
  OR NEW.occurred_on IS NOT OLD.occurred_on
  OR NEW.note IS NOT OLD.note
  OR NEW.created_at IS NOT OLD.created_at
BEGIN
  SELECT RAISE(ABORT, 'ledger.append_only');
END;
--> statement-breakpoint
-- A batch's quantity is the sum of its parts in force, kept here so that no write path
-- can leave it behind.
CREATE TRIGGER trg_stock_batch_move_qty_insert
AFTER INSERT ON stock_batch_move
FOR EACH ROW WHEN NEW.voided_at IS NULL
BEGIN
  UPDATE product_batch SET qty = qty + NEW.qty WHERE id = NEW.batch_id;
END;
--> statement-breakpoint
CREATE TRIGGER trg_stock_batch_move_qty_void
AFTER UPDATE OF voided_at ON stock_batch_move
FOR EACH ROW WHEN OLD.voided_at IS NULL AND NEW.voided_at IS NOT NULL
BEGIN
  UPDATE product_batch SET qty = qty - NEW.qty WHERE id = NEW.batch_id;
END;
--> statement-breakpoint
-- A batch part lives exactly as long as its stock movement.
CREATE TRIGGER trg_stock_movement_batch_void
AFTER UPDATE OF voided_at ON stock_movement
FOR EACH ROW WHEN OLD.voided_at IS NULL AND NEW.voided_at IS NOT NULL
BEGIN
  UPDATE stock_batch_move SET voided_at = NEW.voided_at
  WHERE movement_id = NEW.id AND voided_at IS NULL;
END;
