#include "areas/inventory/stock_ledger.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "areas/inventory/lots.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"
#include "data/multi_row_insert.hpp"

namespace vorn::areas::inventory {

using data::Database;
using data::DomainError;
using data::Money;
using data::Quantity;

namespace {

constexpr std::array<std::string_view, 7> kKinds = {
    "opening", "sale", "purchase", "sale_return", "purchase_return", "adjustment", "stock_take"};

struct CostRow {
  std::string movementId;
  std::string orgId;
  std::string productId;
  std::string occurredOn;
  std::int64_t createdAt = 0;
  std::string kind;
  Quantity qty = 0;
  std::optional<std::string> documentId;
  std::optional<std::string> documentLineId;
  Money valueChange = 0;
  Money cogs = 0;
  Quantity onHand = 0;
  Money avgCost = 0;
  Money value = 0;
  bool operator==(const CostRow&) const = default;
};

Money cogsOf(const std::string& kind, Quantity qty, Money valueChange) {
  if (kind == "sale" || kind == "sale_return") return -valueChange;
  if ((kind == "adjustment" || kind == "stock_take") && qty < 0) return -valueChange;
  return 0;
}

// Where each dirty product's history changed first, as this connection saw it: TEMP
// triggers keep, per product, the smallest ledger key (date, time written, id) of a
// movement written, voided or removed since its last refresh. A refresh continues from
// the row before that point instead of replaying the whole history. A dirty product
// without a mark (dirty before this connection watched, or marked by a valuation change)
// is replayed from its first movement, and so is one marked with the empty key.
constexpr const char* kTrackingSchema = R"sql(
CREATE TEMP TABLE IF NOT EXISTS stock_cost_from (
  product_id TEXT PRIMARY KEY NOT NULL,
  occurred_on TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  movement_id TEXT NOT NULL
);
INSERT OR REPLACE INTO temp.stock_cost_from (product_id, occurred_on, created_at, movement_id)
  SELECT product_id, '', 0, '' FROM main.stock_cost_dirty;
CREATE TEMP TRIGGER IF NOT EXISTS stock_cost_from_insert AFTER INSERT ON main.stock_movement
BEGIN
  INSERT INTO stock_cost_from VALUES (NEW.product_id, NEW.occurred_on, NEW.created_at, NEW.id)
  ON CONFLICT (product_id) DO UPDATE SET occurred_on = excluded.occurred_on,
    created_at = excluded.created_at, movement_id = excluded.movement_id
  WHERE (excluded.occurred_on, excluded.created_at, excluded.movement_id)
    < (occurred_on, created_at, movement_id);
END;
CREATE TEMP TRIGGER IF NOT EXISTS stock_cost_from_delete AFTER DELETE ON main.stock_movement
BEGIN
  INSERT INTO stock_cost_from VALUES (OLD.product_id, OLD.occurred_on, OLD.created_at, OLD.id)
  ON CONFLICT (product_id) DO UPDATE SET occurred_on = excluded.occurred_on,
    created_at = excluded.created_at, movement_id = excluded.movement_id
  WHERE (excluded.occurred_on, excluded.created_at, excluded.movement_id)
    < (occurred_on, created_at, movement_id);
END;
CREATE TEMP TRIGGER IF NOT EXISTS stock_cost_from_update AFTER UPDATE ON main.stock_movement
BEGIN
  INSERT INTO stock_cost_from VALUES (OLD.product_id, OLD.occurred_on, OLD.created_at, OLD.id)
  ON CONFLICT (product_id) DO UPDATE SET occurred_on = excluded.occurred_on,
    created_at = excluded.created_at, movement_id = excluded.movement_id
  WHERE (excluded.occurred_on, excluded.created_at, excluded.movement_id)
    < (occurred_on, created_at, movement_id);
  INSERT INTO stock_cost_from VALUES (NEW.product_id, NEW.occurred_on, NEW.created_at, NEW.id)
  ON CONFLICT (product_id) DO UPDATE SET occurred_on = excluded.occurred_on,
    created_at = excluded.created_at, movement_id = excluded.movement_id
  WHERE (excluded.occurred_on, excluded.created_at, excluded.movement_id)
    < (occurred_on, created_at, movement_id);
END;
)sql";

// Makes the change marks of this connection when missing; every product already dirty
// then is marked for a replay from its first movement.
void ensureTracking(Database& db) {
  if (db.get("SELECT 1 FROM temp.sqlite_master WHERE name = 'stock_cost_from_update'")) return;
  db.transaction([&] { db.exec(kTrackingSchema); });
}

// A movement's place in its product's ledger.
struct LedgerKey {
  std::string occurredOn;
  std::int64_t createdAt = 0;
  std::string id;
};

// The point a product's refresh starts after: the last cache row before its first change
// where on hand is at least 0 (no shortfall open), with the book as it stood there. None
// means a replay from the first movement.
struct Continuation {
  LedgerKey after;
  ReplayStart start;
};

// Whether the replay took a sale return (a row of the layer walk: qty, unit cost, kind,
// its ledger key and source line) in at its own unit cost: the sale it returns is the latest
// sale of that line before it, and the cost is its own unless that sale ran short or
// nothing was on hand just before the return. A return whose line was never sold on this
// product keeps its own cost too. The cache rows read lie before the continuation point,
// so they are as the replay left them.
bool returnTakenAtOwnCost(Database& db, const std::string& productId, const data::Row& in) {
  const std::string occurredOn = in.get<std::string>(3);
  const std::int64_t createdAt = in.get<std::int64_t>(4);
  const std::string id = in.get<std::string>(5);
  auto sale = db.get(
      "SELECT c.on_hand FROM stock_cost c JOIN stock_movement s ON s.id = c.movement_id "
      "WHERE c.document_line_id = ?1 AND c.product_id = ?2 AND s.kind = 'sale' "
      "AND (c.occurred_on, c.created_at, c.movement_id) < (?3, ?4, ?5) "
      "ORDER BY c.occurred_on DESC, c.created_at DESC, c.movement_id DESC LIMIT 1",
      in.get<std::string>(6), productId, occurredOn, createdAt, id);
  if (!sale) return true;
  if (sale->get<std::int64_t>(0) < 0) return false;
  auto before = db.get(
      "SELECT on_hand FROM stock_cost WHERE product_id = ?1 "
      "AND (occurred_on, created_at, movement_id) < (?2, ?3, ?4) "
      "ORDER BY occurred_on DESC, created_at DESC, movement_id DESC LIMIT 1",
      productId, occurredOn, createdAt, id);
  return before && before->get<std::int64_t>(0) > 0;
}

std::optional<Continuation> continuationOf(Database& db, const std::string& productId,
                                           CostMethod method) {
  auto from = db.get(
      "SELECT occurred_on, created_at, movement_id FROM temp.stock_cost_from WHERE product_id = "
      "?1",
      productId);
  if (!from) return std::nullopt;
  auto row = db.get(
      "SELECT occurred_on, created_at, movement_id, on_hand, avg_cost, value FROM stock_cost "
      "WHERE product_id = ?1 AND (occurred_on, created_at, movement_id) < (?2, ?3, ?4) "
      "AND on_hand >= 0 ORDER BY occurred_on DESC, created_at DESC, movement_id DESC LIMIT 1",
      productId, from->get<std::string>(0), from->get<std::int64_t>(1),
      from->get<std::string>(2));
  if (!row) return std::nullopt;
  Continuation out;
  out.after = {row->get<std::string>(0), row->get<std::int64_t>(1), row->get<std::string>(2)};
  out.start.onHand = row->get<std::int64_t>(3);
  out.start.avgCost = row->get<std::int64_t>(4);
  out.start.value = row->get<std::int64_t>(5);
  if (method != CostMethod::kFifo || out.start.onHand == 0) return out;
  // FIFO's open layers are the newest stock-ins up to the quantity on hand, the oldest of
  // them partly used, each at the cost the replay took it in at: its own unit cost, except
  // a sale return of a sale in the ledger that came when nothing was on hand or whose sale
  // ran short (the replay derives that one's cost from the sale): that product is replayed
  // from its first movement.
  // The walk goes down the cache rows in ledger order (their index holds that order), a
  // page at a time from where the last one ended: rows up to the continuation point are as
  // the last refresh left them.
  Quantity wanted = out.start.onHand;
  LedgerKey walked = out.after;
  const char* bound = "<=";
  std::int64_t limit = 8;
  while (wanted > 0) {
    auto rows = db.all(
        std::string("SELECT c.qty, m.unit_cost, m.kind, c.occurred_on, c.created_at, c.movement_id, "
                    "dl.source_line_id FROM stock_cost c JOIN stock_movement m ON m.id = c.movement_id "
                    "LEFT JOIN document_line dl ON dl.id = m.document_line_id "
                    "WHERE c.product_id = ?1 AND c.qty > 0 AND m.voided_at IS NULL "
                    "AND (c.occurred_on, c.created_at, c.movement_id) ") +
            bound +
            " (?2, ?3, ?4) ORDER BY c.occurred_on DESC, c.created_at DESC, c.movement_id DESC LIMIT ?5",
        productId, walked.occurredOn, walked.createdAt, walked.id, limit);
    if (rows.empty()) return std::nullopt;
    for (const data::Row& in : rows) {
      if (in.isNull(1)) return std::nullopt;
      if (in.get<std::string>(2) == "sale_return" && !in.isNull(6) &&
          !returnTakenAtOwnCost(db, productId, in)) {
        return std::nullopt;
      }
      const Quantity qty = std::min(wanted, in.get<std::int64_t>(0));
      out.start.layers.emplace_back(qty, in.get<std::int64_t>(1));  // newest first until reversed
      wanted -= qty;
      if (wanted == 0) break;
    }
    const data::Row& last = rows.back();
    walked = {last.get<std::string>(3), last.get<std::int64_t>(4), last.get<std::string>(5)};
    bound = "<";
    limit = std::min<std::int64_t>(limit * 4, 512);
  }
  std::reverse(out.start.layers.begin(), out.start.layers.end());
  Money value = 0;
  for (const auto& [qty, cost] : out.start.layers) value += data::mulDiv(qty, cost, 1000);
  if (value != out.start.value) return std::nullopt;
  return out;
}

// Replays one product's live movements (all of them, or those after the point its
// refresh continues from) and writes the cache rows that changed.
void rebuildProduct(Database& db, const std::string& productId, CostMethod method) {
  const std::optional<Continuation> continuation = continuationOf(db, productId, method);
  const LedgerKey after = continuation ? continuation->after : LedgerKey{"", 0, ""};
  const ReplayStart start = continuation ? continuation->start : ReplayStart{};
  auto movements = db.all(
      "SELECT m.id, m.org_id, m.kind, m.qty, m.unit_cost, m.occurred_on, m.created_at, "
      "m.document_id, m.document_line_id, m.cctv_move_id, dl.source_line_id "
      "FROM stock_movement m LEFT JOIN document_line dl ON dl.id = m.document_line_id "
      "WHERE m.product_id = ?1 AND m.voided_at IS NULL "
      "AND (m.occurred_on, m.created_at, m.id) > (?2, ?3, ?4) "
      "ORDER BY m.occurred_on, m.created_at, m.id",
      productId, after.occurredOn, after.createdAt, after.id);

  std::vector<ReplayMovement> input;
  input.reserve(movements.size());
  std::unordered_map<std::string, std::size_t> saleOfLine;
  for (std::size_t i = 0; i < movements.size(); ++i) {
    const data::Row& row = movements[i];
    ReplayMovement m;
    m.qty = row.get<std::int64_t>("qty");
    m.unitCost = row.get<std::optional<std::int64_t>>("unit_cost");
    const auto kind = row.get<std::string>("kind");
    const auto line = row.get<std::optional<std::string>>("document_line_id");
    if (kind == "sale_return") {
      if (auto source = row.get<std::optional<std::string>>("source_line_id")) {
        if (auto found = saleOfLine.find(*source); found != saleOfLine.end()) {
          m.returnOf = found->second;
        } else if (continuation) {
          // The sale it returns may lie before the start: the latest sale of that line there.
          auto sale = db.get(
              "SELECT c.qty, c.value_change, c.on_hand FROM stock_cost c "
              "JOIN stock_movement s ON s.id = c.movement_id "
              "WHERE c.document_line_id = ?1 AND c.product_id = ?2 AND s.kind = 'sale' "
              "AND (c.occurred_on, c.created_at, c.movement_id) <= (?3, ?4, ?5) "
              "ORDER BY c.occurred_on DESC, c.created_at DESC, c.movement_id DESC LIMIT 1",
              *source, productId, after.occurredOn, after.createdAt, after.id);
          if (sale && sale->get<std::int64_t>(2) < 0) {
            // That sale ran short: what was returned against it lives only in a replay
            // that holds it.
            db.run("INSERT OR REPLACE INTO temp.stock_cost_from VALUES (?1, '', 0, '')",
                   productId);
            return rebuildProduct(db, productId, method);
          }
          if (sale) m.returnOfEarlier = EarlierSale{sale->get<std::int64_t>(0),
                                                    sale->get<std::int64_t>(1)};
        }
      }
    } else if (kind == "sale" && line) {
      saleOfLine[*line] = i;
    }
    input.push_back(m);
  }
  const std::vector<ReplayStep> steps = replay(input, method, start);

  std::unordered_map<std::string, CostRow> stored;
  for (const data::Row& row : db.all(
           "SELECT movement_id, org_id, product_id, occurred_on, created_at, kind, qty, "
           "document_id, document_line_id, value_change, cogs, on_hand, avg_cost, value "
           "FROM stock_cost WHERE product_id = ?1 "
           "AND (occurred_on, created_at, movement_id) > (?2, ?3, ?4)",
           productId, after.occurredOn, after.createdAt, after.id)) {
    CostRow r{row.get<std::string>(0),  row.get<std::string>(1),
              row.get<std::string>(2),  row.get<std::string>(3),
              row.get<std::int64_t>(4), row.get<std::string>(5),
              row.get<std::int64_t>(6), row.get<std::optional<std::string>>(7),
              row.get<std::optional<std::string>>(8), row.get<std::int64_t>(9),
              row.get<std::int64_t>(10), row.get<std::int64_t>(11),
              row.get<std::int64_t>(12), row.get<std::int64_t>(13)};
    stored.emplace(r.movementId, std::move(r));
  }

  for (std::size_t i = 0; i < movements.size(); ++i) {
    const data::Row& row = movements[i];
    const ReplayStep& step = steps[i];
    const bool site = !row.isNull(9);
    CostRow r;
    r.movementId = row.get<std::string>("id");
    r.orgId = row.get<std::string>("org_id");
    r.productId = productId;
    r.occurredOn = row.get<std::string>("occurred_on");
    r.createdAt = row.get<std::int64_t>("created_at");
    r.kind = site ? "site" : row.get<std::string>("kind");
    r.qty = input[i].qty;
    r.documentId = row.get<std::optional<std::string>>("document_id");
    r.documentLineId = row.get<std::optional<std::string>>("document_line_id");
    r.valueChange = step.valueChange;
    r.cogs = site ? 0 : cogsOf(r.kind, r.qty, step.valueChange);
    r.onHand = step.onHand;
    r.avgCost = step.avgCost;
    r.value = step.value;
    auto found = stored.find(r.movementId);
    if (found == stored.end()) {
      db.run(
          "INSERT INTO stock_cost (movement_id, org_id, product_id, occurred_on, created_at, "
          "kind, qty, document_id, document_line_id, value_change, cogs, on_hand, avg_cost, "
          "value) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
          r.movementId, r.orgId, r.productId, r.occurredOn, r.createdAt, r.kind, r.qty,
          r.documentId, r.documentLineId, r.valueChange, r.cogs, r.onHand, r.avgCost, r.value);
      continue;
    }
    const CostRow& before = found->second;
    const bool same = before == r;
    const bool sameMovement = before.orgId == r.orgId && before.productId == r.productId &&
                              before.occurredOn == r.occurredOn &&
                              before.createdAt == r.createdAt && before.kind == r.kind &&
                              before.qty == r.qty && before.documentId == r.documentId &&
                              before.documentLineId == r.documentLineId;
    stored.erase(found);
    if (same) continue;
    // Changed in place, and only the figures when the movement's own fields are as stored:
    // the row keeps its key, the indexes that do not hold the figures stay as they are and
    // the references are not checked again.
    if (sameMovement) {
      db.run(
          "UPDATE stock_cost SET value_change = ?2, cogs = ?3, on_hand = ?4, avg_cost = ?5, "
          "value = ?6 WHERE movement_id = ?1",
          r.movementId, r.valueChange, r.cogs, r.onHand, r.avgCost, r.value);
      continue;
    }
    db.run(
        "UPDATE stock_cost SET org_id = ?2, product_id = ?3, occurred_on = ?4, created_at = ?5, "
        "kind = ?6, qty = ?7, document_id = ?8, document_line_id = ?9, value_change = ?10, "
        "cogs = ?11, on_hand = ?12, avg_cost = ?13, value = ?14 WHERE movement_id = ?1",
        r.movementId, r.orgId, r.productId, r.occurredOn, r.createdAt, r.kind, r.qty,
        r.documentId, r.documentLineId, r.valueChange, r.cogs, r.onHand, r.avgCost, r.value);
  }
  // What is left belongs to movements that are no longer live.
  if (!stored.empty()) {
    nlohmann::json gone = nlohmann::json::array();
    for (const auto& [movementId, unused] : stored) gone.push_back(movementId);
    db.run("DELETE FROM stock_cost WHERE movement_id IN (SELECT value FROM json_each(?1))", gone.dump());
  }
  db.run("DELETE FROM stock_cost_dirty WHERE product_id = ?1", productId);
  db.run("DELETE FROM temp.stock_cost_from WHERE product_id = ?1", productId);
}

// A prepared statement of the whole-shop rebuild, stepped by hand: the rebuild streams
// millions of rows and keeps none of them.
class RawStatement {
 public:
  RawStatement(Database& db, const char* sql) : db_(db.raw()) {
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail();
  }
  ~RawStatement() { sqlite3_finalize(stmt_); }
  RawStatement(const RawStatement&) = delete;
  RawStatement& operator=(const RawStatement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  // True while rows come.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    return false;
  }
  void run() {
    step();
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  void text(int i, const std::string& value) {
    sqlite3_bind_text(stmt_, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  void text(int i, const std::optional<std::string>& value) {
    if (value) text(i, *value);
  }
  void number(int i, std::int64_t value) { sqlite3_bind_int64(stmt_, i, value); }
  std::string columnText(int i) const {
    const auto* bytes = sqlite3_column_text(stmt_, i);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)))
                 : std::string();
  }
  std::optional<std::string> columnOptional(int i) const {
    if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::nullopt;
    return columnText(i);
  }
  std::int64_t columnNumber(int i) const { return sqlite3_column_int64(stmt_, i); }
  bool columnNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

 private:
  [[noreturn]] void fail() {
    throw std::runtime_error(std::string("stock cost rebuild: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// The cache's indexes that do not follow the rebuild's order (date and document line):
// dropped while the rows are rewritten and made again once, inside the same transaction.
constexpr std::array<std::string_view, 2> kScatteredIndexes = {"stock_cost_date_idx",
                                                               "stock_cost_line_idx"};
// The page cache while a whole shop is rebuilt, in KiB.
constexpr std::int64_t kRebuildCacheKiB = 131072;

// Every product of the shop under `method`, in one transaction: one ordered read of all
// live movements, each product replayed from its first movement, its cache rows removed
// and written anew. A product whose replay fails keeps its rows and stays dirty.
// Products whose movements are all gone lose their rows. Then the meta row is stored.
void rebuildShop(Database& db, const std::string& orgId, CostMethod method, CostRefresh& out) {
  const data::Value cacheValue = db.pragmaValue("cache_size");
  const auto* cacheNumber = std::get_if<std::int64_t>(&cacheValue);
  const std::string cacheBefore = std::to_string(cacheNumber ? *cacheNumber : -2000);
  db.pragma("cache_size = -" + std::to_string(kRebuildCacheKiB));
  try {
    db.transaction([&] {
      std::vector<std::pair<std::string, std::string>> dropped;
      for (std::string_view name : kScatteredIndexes) {
        auto sql = db.get("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1",
                          std::string(name));
        if (!sql || sql->isNull(0)) continue;
        dropped.emplace_back(std::string(name), sql->get<std::string>(0));
        db.exec("DROP INDEX \"" + std::string(name) + "\"");
      }

      RawStatement read(db,
                        "SELECT m.id, m.org_id, m.product_id, m.kind, m.qty, m.unit_cost, "
                        "m.occurred_on, m.created_at, m.document_id, m.document_line_id, "
                        "m.cctv_move_id IS NOT NULL, dl.source_line_id FROM stock_movement m "
                        "LEFT JOIN document_line dl ON dl.id = m.document_line_id "
                        "WHERE m.org_id = ?1 AND m.voided_at IS NULL "
                        "ORDER BY m.product_id, m.occurred_on, m.created_at, m.id");
      read.text(1, orgId);
      RawStatement remove(db, "DELETE FROM stock_cost WHERE product_id = ?1");
      RawStatement insert(db,
                          "INSERT INTO stock_cost (movement_id, org_id, product_id, occurred_on, "
                          "created_at, kind, qty, document_id, document_line_id, value_change, "
                          "cogs, on_hand, avg_cost, value) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                          "?8, ?9, ?10, ?11, ?12, ?13, ?14)");
      std::set<std::string> seen;
      std::set<std::string> failed;
      std::string product;
      std::vector<CostRow> rows;
      std::vector<ReplayMovement> input;
      std::unordered_map<std::string, std::size_t> saleOfLine;
      auto finish = [&] {
        if (product.empty()) return;
        seen.insert(product);
        try {
          const std::vector<ReplayStep> steps = replay(input, method);
          remove.text(1, product);
          remove.run();
          for (std::size_t i = 0; i < rows.size(); ++i) {
            CostRow& r = rows[i];
            r.valueChange = steps[i].valueChange;
            r.cogs = r.kind == "site" ? 0 : cogsOf(r.kind, r.qty, r.valueChange);
            r.onHand = steps[i].onHand;
            r.avgCost = steps[i].avgCost;
            r.value = steps[i].value;
            insert.text(1, r.movementId);
            insert.text(2, r.orgId);
            insert.text(3, r.productId);
            insert.text(4, r.occurredOn);
            insert.number(5, r.createdAt);
            insert.text(6, r.kind);
            insert.number(7, r.qty);
            insert.text(8, r.documentId);
            insert.text(9, r.documentLineId);
            insert.number(10, r.valueChange);
            insert.number(11, r.cogs);
            insert.number(12, r.onHand);
            insert.number(13, r.avgCost);
            insert.number(14, r.value);
            insert.run();
          }
          ++out.refreshed;
        } catch (const DomainError& error) {
          failed.insert(product);
          out.failures.push_back({product, error.code(), error.message()});
        }
        rows.clear();
        input.clear();
        saleOfLine.clear();
      };
      while (read.step()) {
        std::string productId = read.columnText(2);
        if (productId != product) {
          finish();
          product = std::move(productId);
        }
        CostRow r;
        r.movementId = read.columnText(0);
        r.orgId = read.columnText(1);
        r.productId = product;
        const std::string kind = read.columnText(3);
        r.kind = read.columnNumber(10) != 0 ? "site" : kind;
        r.qty = read.columnNumber(4);
        r.occurredOn = read.columnText(6);
        r.createdAt = read.columnNumber(7);
        r.documentId = read.columnOptional(8);
        r.documentLineId = read.columnOptional(9);
        ReplayMovement m;
        m.qty = r.qty;
        if (!read.columnNull(5)) m.unitCost = read.columnNumber(5);
        if (kind == "sale_return") {
          if (auto source = read.columnOptional(11)) {
            if (auto found = saleOfLine.find(*source); found != saleOfLine.end()) {
              m.returnOf = found->second;
            }
          }
        } else if (kind == "sale" && r.documentLineId) {
          saleOfLine[*r.documentLineId] = input.size();
        }
        input.push_back(m);
        rows.push_back(std::move(r));
      }
      finish();

      // Rows of products that have no live movement left.
      std::vector<std::string> emptied;
      for (const data::Row& row :
           db.all("SELECT DISTINCT product_id FROM stock_cost WHERE org_id = ?1", orgId)) {
        auto id = row.get<std::string>(0);
        if (!seen.contains(id)) emptied.push_back(std::move(id));
      }
      for (const std::string& id : emptied) {
        db.run("DELETE FROM stock_cost WHERE product_id = ?1", id);
        ++out.refreshed;
      }

      for (const auto& [name, sql] : dropped) db.exec(sql);
      db.run("DELETE FROM stock_cost_dirty WHERE product_id IN "
             "(SELECT id FROM product WHERE org_id = ?1)",
             orgId);
      for (const std::string& id : failed) {
        db.run("INSERT OR IGNORE INTO stock_cost_dirty (product_id) VALUES (?1)", id);
      }
      // Every mark is spent: a product still dirty is replayed from its first movement.
      db.run("DELETE FROM temp.stock_cost_from");
      db.run("INSERT OR REPLACE INTO stock_cost_meta (org_id, method, version) VALUES (?1, ?2, "
             "?3)",
             orgId, costMethodText(method), kCostVersion);
    });
  } catch (...) {
    db.pragma("cache_size = " + cacheBefore);
    throw;
  }
  db.pragma("cache_size = " + cacheBefore);
}

// One product in its own savepoint: a failing replay rolls back only that product, which
// stays dirty; the failure is recorded with its key.
void refreshIsolated(Database& db, const std::string& productId, CostMethod method,
                     CostRefresh& out) {
  try {
    db.transaction([&] { rebuildProduct(db, productId, method); });
    ++out.refreshed;
  } catch (const DomainError& error) {
    out.failures.push_back({productId, error.code(), error.message()});
  }
}

bool metaCurrent(Database& db, const std::string& orgId, CostMethod method) {
  auto meta = db.get("SELECT method, version FROM stock_cost_meta WHERE org_id = ?1", orgId);
  return meta && meta->get<std::int64_t>(1) == kCostVersion &&
         meta->get<std::string>(0) == costMethodText(method);
}

bool isDirty(Database& db, const std::string& productId) {
  return db.get("SELECT 1 FROM stock_cost_dirty WHERE product_id = ?1", productId).has_value();
}

// The valuation method of a shop from its settings (average when unset or unknown).
CostMethod costMethodOf(Database& db, const std::string& orgId) {
  auto row = db.get(
      "SELECT CASE WHEN json_valid(settings) THEN json_extract(settings, '$.inventoryValuation') "
      "END FROM organization WHERE id = ?1",
      orgId);
  if (!row || row->isNull(0)) return CostMethod::kAverage;
  const auto& value = row->value(0);
  if (const auto* text = std::get_if<std::string>(&value)) return costMethodFromText(*text);
  return CostMethod::kAverage;
}

// Every dirty product, in passes of kRefreshPassSize, each pass one transaction, grouped
// by shop with that shop's method. A product whose replay fails is passed over until the
// next read.
void refreshAllDirty(Database& db, CostRefresh& out) {
  std::string after;
  std::map<std::string, CostMethod> methods;
  for (;;) {
    auto pass = db.all(
        "SELECT d.product_id, p.org_id FROM stock_cost_dirty d "
        "LEFT JOIN product p ON p.id = d.product_id "
        "WHERE d.product_id > ?1 ORDER BY d.product_id LIMIT ?2",
        after, kRefreshPassSize);
    if (pass.empty()) return;
    after = pass.back().get<std::string>(0);
    db.transaction([&] {
      for (const data::Row& row : pass) {
        CostMethod method = CostMethod::kAverage;
        if (auto org = row.get<std::optional<std::string>>(1)) {
          auto known = methods.find(*org);
          if (known == methods.end()) known = methods.emplace(*org, costMethodOf(db, *org)).first;
          method = known->second;
        }
        refreshIsolated(db, row.get<std::string>(0), method, out);
      }
    });
  }
}

// What an open SettingsScope has read so far.
struct ScopedSettings {
  int depth = 0;
  std::uint64_t number = 0;
  std::optional<CostMethod> method;
  std::optional<bool> cacheCurrent;
  std::optional<bool> negativeAllowed;
  std::optional<bool> followsLots;
  std::map<std::string, std::optional<data::Row>, std::less<>> products;
  std::map<std::string, bool, std::less<>> variantParents;
  // Each product's on hand as read, until a posting of the product writes its ledger.
  std::map<std::string, Quantity, std::less<>> onHand;
};

ScopedSettings* openSettingsScope(data::OperationContext& ctx) {
  ScopedSettings& scoped = ctx.local<ScopedSettings>();
  return scoped.depth > 0 ? &scoped : nullptr;
}

// Whether the shop's cost cache was built under its current method, once per open scope.
bool cacheCurrentOf(data::OperationContext& ctx, CostMethod method) {
  ScopedSettings* scoped = openSettingsScope(ctx);
  if (scoped && scoped->cacheCurrent) return *scoped->cacheCurrent;
  const bool current = metaCurrent(ctx.db(), ctx.orgId(), method);
  if (scoped) scoped->cacheCurrent = current;
  return current;
}

// A whole-shop rebuild has just stored the meta row of this method.
void markCacheCurrent(data::OperationContext& ctx) {
  if (ScopedSettings* scoped = openSettingsScope(ctx)) scoped->cacheCurrent = true;
}

// Counts the outermost scopes opened on this worker.
struct ScopeCount {
  std::uint64_t opened = 0;
};

}  // namespace

SettingsScope::SettingsScope(data::OperationContext& ctx) : ctx_(ctx) {
  ScopedSettings& scoped = ctx.local<ScopedSettings>();
  if (scoped.depth++ == 0) scoped.number = ++ctx.local<ScopeCount>().opened;
}

SettingsScope::~SettingsScope() {
  ScopedSettings& scoped = ctx_.local<ScopedSettings>();
  if (--scoped.depth == 0) scoped = ScopedSettings{};
}

std::uint64_t settingsScopeNumber(data::OperationContext& ctx) {
  const ScopedSettings* scoped = openSettingsScope(ctx);
  return scoped ? scoped->number : 0;
}

std::optional<data::Row> productRow(data::OperationContext& ctx, const std::string& productId) {
  ScopedSettings* scoped = openSettingsScope(ctx);
  if (scoped) {
    if (auto known = scoped->products.find(productId); known != scoped->products.end()) return known->second;
  }
  std::optional<data::Row> row =
      ctx.db().get("SELECT * FROM product WHERE org_id = ?1 AND id = ?2", ctx.orgId(), productId);
  if (scoped) scoped->products.emplace(productId, row);
  return row;
}

bool hasLiveVariants(data::OperationContext& ctx, const std::string& productId) {
  ScopedSettings* scoped = openSettingsScope(ctx);
  if (scoped) {
    if (auto known = scoped->variantParents.find(productId); known != scoped->variantParents.end()) {
      return known->second;
    }
  }
  const bool parent =
      ctx.db().get("SELECT 1 FROM product WHERE parent_product_id = ?1 AND archived_at IS NULL LIMIT 1", productId)
          .has_value();
  if (scoped) scoped->variantParents.emplace(productId, parent);
  return parent;
}

// Declared with the lots (lots.hpp); kept here with the other settings a scope holds.
bool stockFollowsLots(data::OperationContext& ctx) {
  ScopedSettings* scoped = openSettingsScope(ctx);
  if (scoped && scoped->followsLots) return *scoped->followsLots;
  auto row = ctx.db().get(
      "SELECT CASE WHEN json_valid(settings) THEN json_extract(settings, '$.partnerFollowsLots') "
      "END FROM organization WHERE id = ?1",
      ctx.orgId());
  const bool follows = row && row->get<std::optional<std::int64_t>>(0).value_or(0) == 1;
  if (scoped) scoped->followsLots = follows;
  return follows;
}

CostMethod shopCostMethod(data::OperationContext& ctx) {
  ScopedSettings* scoped = openSettingsScope(ctx);
  if (scoped && scoped->method) return *scoped->method;
  const CostMethod method = costMethodOf(ctx.db(), ctx.orgId());
  if (scoped) scoped->method = method;
  return method;
}

bool allowsNegativeStock(data::OperationContext& ctx) {
  ScopedSettings* scoped = openSettingsScope(ctx);
  if (scoped && scoped->negativeAllowed) return *scoped->negativeAllowed;
  Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  auto row = db.get("SELECT allow_negative_stock FROM organization WHERE id = ?1", orgId);
  const bool allowed = row && row->get<bool>(0);
  if (scoped) scoped->negativeAllowed = allowed;
  return allowed;
}

namespace {

Quantity readOnHand(data::OperationContext& ctx, const std::string& productId) {
  Database& db = ctx.db();
  // A clean product's newest cost row carries its running sum, so the answer does not grow
  // with the product's history. Every write to the ledger marks its product dirty until the
  // next refresh, and a shop's cache exists once its method and version are recorded; any
  // other product is summed from the ledger.
  if (!isDirty(db, productId) && cacheCurrentOf(ctx, shopCostMethod(ctx))) {
    auto cached = db.get(
        "SELECT on_hand FROM stock_cost WHERE product_id = ?1 ORDER BY occurred_on DESC, "
        "created_at DESC, movement_id DESC LIMIT 1",
        productId);
    return cached ? cached->get<std::int64_t>(0) : 0;
  }
  auto row = db.get(
      "SELECT coalesce(sum(qty), 0) FROM stock_movement WHERE product_id = ?1 AND voided_at IS "
      "NULL",
      productId);
  return row ? row->get<std::int64_t>(0) : 0;
}

}  // namespace

Quantity onHandOf(data::OperationContext& ctx, const std::string& productId) {
  // Issuing asks it of each product at several steps; only postStock writes the ledger, and
  // it drops what it changed.
  ScopedSettings* scoped = openSettingsScope(ctx);
  if (scoped) {
    if (auto known = scoped->onHand.find(productId); known != scoped->onHand.end()) return known->second;
  }
  const Quantity onHand = readOnHand(ctx, productId);
  if (scoped) scoped->onHand.emplace(productId, onHand);
  return onHand;
}

CostRefresh refreshCosts(data::OperationContext& ctx, const std::optional<std::string>& productId) {
  Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  CostRefresh out;
  ensureTracking(db);
  const CostMethod method = shopCostMethod(ctx);
  if (!cacheCurrentOf(ctx, method)) {
    rebuildShop(db, orgId, method, out);
    markCacheCurrent(ctx);
    return out;
  }
  if (productId) {
    if (isDirty(db, *productId)) db.transaction([&] { refreshIsolated(db, *productId, method, out); });
    return out;
  }
  refreshAllDirty(db, out);
  return out;
}

CostRefresh refreshProducts(data::OperationContext& ctx, const std::vector<std::string>& productIds) {
  Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  CostRefresh out;
  ensureTracking(db);
  const CostMethod method = shopCostMethod(ctx);
  if (!cacheCurrentOf(ctx, method)) {
    // The shop's method changed since its cache was built: the whole shop is rebuilt now,
    // these products with it; only their failures are theirs to report.
    CostRefresh shop;
    rebuildShop(db, orgId, method, shop);
    markCacheCurrent(ctx);
    for (CostFailure& failure : shop.failures) {
      if (std::find(productIds.begin(), productIds.end(), failure.productId) != productIds.end()) {
        out.failures.push_back(std::move(failure));
      }
    }
    out.refreshed = shop.refreshed;
    return out;
  }
  for (const std::string& id : productIds) {
    if (isDirty(db, id)) refreshIsolated(db, id, method, out);
  }
  return out;
}

Position stockPosition(data::OperationContext& ctx, const std::string& productId,
                       const std::optional<std::string>& date) {
  Database& db = ctx.db();
  const CostMethod method = shopCostMethod(ctx);
  if (!cacheCurrentOf(ctx, method) || isDirty(db, productId)) {
    CostRefresh refresh = refreshCosts(ctx, productId);
    for (const CostFailure& failure : refresh.failures) {
      if (failure.productId == productId) {
        throw DomainError(failure.code, failure.message, {{"productId", productId}});
      }
    }
  }
  auto row = date ? db.get(
                        "SELECT on_hand, avg_cost, value FROM stock_cost WHERE product_id = ?1 "
                        "AND occurred_on <= ?2 ORDER BY occurred_on DESC, created_at DESC, "
                        "movement_id DESC LIMIT 1",
                        productId, *date)
                  : db.get(
                        "SELECT on_hand, avg_cost, value FROM stock_cost WHERE product_id = ?1 "
                        "ORDER BY occurred_on DESC, created_at DESC, movement_id DESC LIMIT 1",
                        productId);
  if (!row) return {};
  return {row->get<std::int64_t>(0), row->get<std::int64_t>(1), row->get<std::int64_t>(2)};
}

namespace {

constexpr std::size_t kMovementParams = 12;

const data::MultiRowInsert& movementInsert() {
  static const data::MultiRowInsert insert(
      "INSERT INTO stock_movement (id, org_id, product_id, document_id, document_line_id, "
      "kind, qty, unit_cost, occurred_on, note, created_at, cctv_move_id) VALUES ",
      kMovementParams);
  return insert;
}

// Writes the checked movements in their order, each under its id: a document posts one per
// line, and a statement per row would cost more than the rows.
void insertMovements(Database& db, const std::string& orgId, std::int64_t now,
                     const std::vector<MovementInput>& moves, const std::vector<std::string>& ids) {
  std::vector<data::Param> params;
  std::size_t at = 0;
  while (at < moves.size()) {
    const std::size_t run = movementInsert().runFor(moves.size() - at);
    params.clear();
    params.reserve(run * kMovementParams);
    for (std::size_t r = at; r < at + run; ++r) {
      const MovementInput& move = moves[r];
      const data::Param row[kMovementParams] = {
          data::toParam(ids[r]),
          data::toParam(orgId),
          data::toParam(move.productId),
          data::toParam(move.documentId),
          data::toParam(move.documentLineId),
          data::toParam(move.kind),
          data::toParam(move.qty),
          move.qty > 0 ? data::toParam(move.unitCost) : data::Param(nullptr),
          data::toParam(move.occurredOn),
          data::toParam(move.note),
          data::toParam(now),
          data::toParam(move.cctvMoveId),
      };
      params.insert(params.end(), std::begin(row), std::end(row));
    }
    db.runWith(movementInsert().sql(run), data::Bindings{params, nullptr});
    at += run;
  }
}

}  // namespace

PostedStock postStock(data::OperationContext& ctx, const StockPosting& posting) {
  Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  const std::int64_t now = ctx.now();
  ensureTracking(db);
  return db.transaction([&] {
    PostedStock posted;
    std::vector<std::string> touched;
    auto touch = [&touched](const std::string& id) {
      if (std::find(touched.begin(), touched.end(), id) == touched.end()) touched.push_back(id);
    };

    // The voids as one set: each must be live (and named once), then all are voided by one
    // statement, however many a posting carries.
    if (!posting.voids.empty()) {
      const std::string ids = nlohmann::json(posting.voids).dump();
      std::set<std::string> named;
      for (const data::Row& row : db.all(
               "SELECT j.value, m.product_id FROM json_each(?1) j LEFT JOIN stock_movement m "
               "ON m.id = j.value AND m.org_id = ?2 AND m.voided_at IS NULL ORDER BY j.key",
               ids, orgId)) {
        const std::string id = row.get<std::string>(0);
        if (row.isNull(1) || !named.insert(id).second) {
          throw DomainError("ledger.append_only", "movement " + id + " is not live");
        }
        touch(row.get<std::string>(1));
      }
      db.run(posting.unlinkVoidedLines
                 ? "UPDATE stock_movement SET voided_at = ?2, document_line_id = NULL "
                   "WHERE id IN (SELECT value FROM json_each(?1))"
                 : "UPDATE stock_movement SET voided_at = ?2 WHERE id IN (SELECT value FROM json_each(?1))",
             ids, now);
      // The moves below are checked against the stock the voids gave back.
      if (ScopedSettings* scoped = openSettingsScope(ctx)) {
        for (const std::string& id : touched) scoped->onHand.erase(id);
      }
    }

    const bool allowNegative = posting.checkIssue ? allowsNegativeStock(ctx) : true;
    std::map<std::string, Quantity> onHand;  // running on hand of the products checked
    for (const MovementInput& move : posting.moves) {
      if (std::find(kKinds.begin(), kKinds.end(), move.kind) == kKinds.end()) {
        throw std::logic_error("postStock: unknown movement kind " + move.kind);
      }
      const std::optional<data::Row> product = productRow(ctx, move.productId);
      if (!product) {
        throw DomainError("stock.unknown_product", "product " + move.productId + " not found",
                          move.productId);
      }
      if (!product->get<bool>("inventory_enabled")) {
        throw DomainError("stock.inventory_disabled",
                          "product " + move.productId + " does not track inventory",
                          move.productId);
      }
      if (move.qty == 0 || move.qty > 9007199254740991 || move.qty < -9007199254740991) {
        throw DomainError("stock.invalid_qty", "a movement quantity cannot be 0", move.qty);
      }
      data::parseIsoDate(move.occurredOn);
      if (move.qty > 0 && (!move.unitCost || *move.unitCost < 0)) {
        throw DomainError("stock.missing_cost", "a stock-in needs a unit cost", move.productId);
      }
      if (move.unitCost) data::assertMoney(*move.unitCost);
      if (posting.checkIssue) {
        auto known = onHand.find(move.productId);
        if (known == onHand.end()) {
          known = onHand.emplace(move.productId, onHandOf(ctx, move.productId)).first;
        }
        if (move.qty < 0) checkStockIssue(known->second, -move.qty, allowNegative);
        known->second += move.qty;
      }
      posted.movementIds.push_back(data::newId());
      touch(move.productId);
    }
    insertMovements(db, orgId, now, posting.moves, posted.movementIds);
    if (ScopedSettings* scoped = openSettingsScope(ctx)) {
      for (const std::string& id : touched) scoped->onHand.erase(id);
    }

    posted.costFailures = refreshProducts(ctx, touched).failures;
    return posted;
  });
}

}  // namespace vorn::areas::inventory
