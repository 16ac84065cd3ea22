CREATE TABLE sync_state (
  id integer PRIMARY KEY CHECK (id = 1),
  record integer DEFAULT false NOT NULL,
  shop_id text,
  series text DEFAULT '' NOT NULL,
  cursor integer DEFAULT 0 NOT NULL,
  staged integer DEFAULT 0 NOT NULL,
  joined_at integer,
  last_sync integer,
  last_error text
);
--> statement-breakpoint
INSERT INTO sync_state (id) VALUES (1);
--> statement-breakpoint
CREATE TABLE sync_outbox (
  tbl text NOT NULL,
  rid text NOT NULL,
  col text NOT NULL,
  at integer NOT NULL,
  PRIMARY KEY (tbl, rid, col)
) WITHOUT ROWID;
--> statement-breakpoint
CREATE TABLE sync_inbox (
  tbl text NOT NULL,
  rid text NOT NULL,
  data text NOT NULL,
  deleted integer NOT NULL,
  seq integer NOT NULL,
  PRIMARY KEY (tbl, rid)
) WITHOUT ROWID;
--> statement-breakpoint
CREATE TABLE sync_conflict (
  id integer PRIMARY KEY AUTOINCREMENT,
  at integer NOT NULL,
  tbl text NOT NULL,
  rid text NOT NULL,
  reason text NOT NULL
);
--> statement-breakpoint
-- Capture triggers of every synced table that exists so far.
-- capture: organization, document_sequence, term_template, custom_field, party_category
-- capture: product_category, expense_category, party, product, tax, tax_rate, product_tax
-- capture: payment_method, staff, document, pc_build, pc_build_part, product_batch
-- capture: document_line, product_serial, document_line_tax, document_line_batch
-- capture: document_line_serial, commission, credit_allocation, payment, stock_movement
-- capture: expense, expense_line, recurring_invoice, recurring_run, serial_event
-- capture: warranty_cover, warranty_claim, warranty_claim_event, supplier_claim
-- capture: stock_batch_move
