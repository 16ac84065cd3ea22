#include "areas/partner_stock/owner_holdings.hpp"

#include "data/migrations.hpp"

namespace vorn::areas::partner_stock {

using data::Database;

namespace {

// Raised whenever what the table holds or how it is summed changes: a file stamped by
// another rule is filled again.
constexpr int kRule = 1;

// `moves` counts the live owner moves of the pair: a row at 0 holds nothing and is not read.
constexpr const char* kTables = R"sql(
CREATE TABLE IF NOT EXISTS main.owner_holdings (
  product_id TEXT NOT NULL,
  partner_id TEXT NOT NULL,
  org_id TEXT NOT NULL,
  qty INTEGER NOT NULL,
  value INTEGER NOT NULL,
  moves INTEGER NOT NULL,
  since TEXT,
  PRIMARY KEY (product_id, partner_id)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS main.owner_holdings_meta (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  rule INTEGER NOT NULL,
  migration INTEGER NOT NULL
);
)sql";

// Owner moves are only ever inserted or voided (the ledger's own triggers refuse anything
// else), so these two keep the sums. A void reads the earliest date of the pair's moves
// still live, through the moves' holding index. The void trigger is made last: its
// presence says the connection has both.
constexpr const char* kTriggers = R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS owner_holdings_move_insert AFTER INSERT ON main.stock_owner_move
WHEN NEW.voided_at IS NULL
BEGIN
  INSERT INTO owner_holdings (product_id, partner_id, org_id, qty, value, moves, since)
    VALUES (NEW.product_id, NEW.partner_id, NEW.org_id, NEW.qty, NEW.qty * NEW.unit_cost, 1, NEW.occurred_on)
    ON CONFLICT (product_id, partner_id) DO UPDATE SET
      qty = qty + excluded.qty, value = value + excluded.value, moves = moves + 1,
      since = CASE WHEN since IS NULL OR excluded.since < since THEN excluded.since ELSE since END;
END;
CREATE TEMP TRIGGER IF NOT EXISTS owner_holdings_move_void
AFTER UPDATE OF voided_at ON main.stock_owner_move
WHEN OLD.voided_at IS NULL AND NEW.voided_at IS NOT NULL
BEGIN
  UPDATE owner_holdings SET qty = qty - OLD.qty, value = value - OLD.qty * OLD.unit_cost,
    moves = moves - 1,
    since = (SELECT min(occurred_on) FROM stock_owner_move WHERE product_id = OLD.product_id
             AND partner_id = OLD.partner_id AND voided_at IS NULL)
    WHERE product_id = OLD.product_id AND partner_id = OLD.partner_id;
END;
)sql";

constexpr const char* kMarker =
    "SELECT 1 FROM temp.sqlite_master WHERE type = 'trigger' AND name = 'owner_holdings_move_void'";

bool hasTable(Database& db, const char* name) {
  return db.get("SELECT 1 FROM main.sqlite_master WHERE name = ?1", std::string(name)).has_value();
}

void refill(Database& db) {
  db.exec("DELETE FROM main.owner_holdings;"
          "INSERT INTO main.owner_holdings (product_id, partner_id, org_id, qty, value, moves, since) "
          "SELECT product_id, partner_id, min(org_id), sum(qty), sum(qty * unit_cost), count(*), "
          "min(occurred_on) FROM main.stock_owner_move WHERE voided_at IS NULL "
          "GROUP BY product_id, partner_id;");
}

void ensure(Database& db, bool attaching) {
  if (db.get(kMarker)) return;
  db.transaction([&] {
    const bool existed = hasTable(db, "owner_holdings") && hasTable(db, "owner_holdings_meta");
    db.exec(kTables);
    const std::int64_t migration = data::migrationNumber(db.raw()).value_or(0);
    auto meta = db.get("SELECT rule, migration FROM main.owner_holdings_meta WHERE id = 1");
    // At an attach nothing has written to this file on this connection yet: a table this
    // build kept under the same migrations is current. Any other connection may have
    // written owner moves before its triggers were made, so it is filled again.
    const bool inStep = attaching && existed && meta && meta->get<std::int64_t>(0) == kRule &&
                        meta->get<std::int64_t>(1) == migration;
    if (!inStep) {
      refill(db);
      db.run("INSERT OR REPLACE INTO main.owner_holdings_meta (id, rule, migration) VALUES (1, ?1, ?2)",
             std::int64_t{kRule}, migration);
    }
    db.exec(kTriggers);
  });
}

}  // namespace

void attachOwnerHoldings(Database& db) { ensure(db, true); }

void ensureOwnerHoldings(Database& db) { ensure(db, false); }

}  // namespace vorn::areas::partner_stock
