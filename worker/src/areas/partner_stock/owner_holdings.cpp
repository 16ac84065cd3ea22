#include "areas/partner_stock/owner_holdings.hpp"

#include <optional>

#include "data/kept_table.hpp"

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

// The holdings as the owner moves give them.
constexpr const char* kPlain =
    "SELECT product_id, partner_id, min(org_id) AS org_id, sum(qty) AS qty, "
    "sum(qty * unit_cost) AS value, count(*) AS moves, min(occurred_on) AS since "
    "FROM main.stock_owner_move WHERE voided_at IS NULL";

// The products after ?1 up to ?2, through the moves' holding index.
std::optional<std::string> fillHoldings(Database& db, const std::string& after, std::int64_t limit) {
  auto last = db.get(
      "SELECT max(product_id) FROM (SELECT DISTINCT product_id FROM main.stock_owner_move "
      "WHERE product_id > ?1 ORDER BY product_id LIMIT ?2)",
      after, limit);
  if (!last || last->isNull(0)) return std::nullopt;
  const std::string upTo = last->get<std::string>(0);
  db.run("DELETE FROM main.owner_holdings WHERE product_id > ?1 AND product_id <= ?2", after, upTo);
  db.run(std::string("INSERT INTO main.owner_holdings (product_id, partner_id, org_id, qty, value, "
                     "moves, since) ") +
             kPlain + " AND product_id > ?1 AND product_id <= ?2 GROUP BY product_id, partner_id",
         after, upTo);
  return upTo;
}

data::KeptTable makeTable() {
  data::KeptTable table;
  table.name = "owner_holdings";
  table.rule = kRule;
  table.tables = [](Database&) { return std::vector<std::string>{"owner_holdings"}; };
  table.make = [](Database& db) { db.exec(kTables); };
  table.watch = [](Database& db) { db.exec(kTriggers); };
  table.marker = "owner_holdings_move_void";
  table.fill = fillHoldings;
  // What the triggers wrote past the last product (none while moves are never deleted).
  table.end = [](Database& db, const std::string& last) {
    db.run("DELETE FROM main.owner_holdings WHERE product_id > ?1", last);
  };
  table.plain = [] { return std::string(kPlain) + " GROUP BY product_id, partner_id"; };
  return table;
}

}  // namespace

const data::KeptTable& ownerHoldingsTable() {
  static const data::KeptTable table = makeTable();
  return table;
}

void attachOwnerHoldings(Database& db) { data::ensureKept(db, ownerHoldingsTable(), true); }

void ensureOwnerHoldings(Database& db) { data::ensureKept(db, ownerHoldingsTable()); }

std::string ownerHoldingsFrom(Database& db) { return data::keptFrom(db, ownerHoldingsTable()); }

}  // namespace vorn::areas::partner_stock
