#include "areas/inventory/stock_ledger.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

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

// Replays one product's live movements and writes the cache rows that changed.
void rebuildProduct(Database& db, const std::string& productId, CostMethod method) {
  auto movements = db.all(
      "SELECT m.id, m.org_id, m.kind, m.qty, m.unit_cost, m.occurred_on, m.created_at, "
      "m.document_id, m.document_line_id, m.cctv_move_id, dl.source_line_id "
      "FROM stock_movement m LEFT JOIN document_line dl ON dl.id = m.document_line_id "
      "WHERE m.product_id = ?1 AND m.voided_at IS NULL "
      "ORDER BY m.occurred_on, m.created_at, m.id",
      productId);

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
        }
      }
    } else if (kind == "sale" && line) {
      saleOfLine[*line] = i;
    }
    input.push_back(m);
  }
  const std::vector<ReplayStep> steps = replay(input, method);

  std::unordered_map<std::string, CostRow> stored;
  for (const data::Row& row : db.all(
           "SELECT movement_id, org_id, product_id, occurred_on, created_at, kind, qty, "
           "document_id, document_line_id, value_change, cogs, on_hand, avg_cost, value "
           "FROM stock_cost WHERE product_id = ?1",
           productId)) {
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
  for (const auto& [movementId, unused] : stored) {
    db.run("DELETE FROM stock_cost WHERE movement_id = ?1", movementId);
  }
  db.run("DELETE FROM stock_cost_dirty WHERE product_id = ?1", productId);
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

// Marks every product of the shop with a movement or a cache row dirty and stores the meta
// row for the current method, in one transaction.
void resetMeta(Database& db, const std::string& orgId, CostMethod method) {
  db.transaction([&] {
    db.run(
        "INSERT OR IGNORE INTO stock_cost_dirty (product_id) "
        "SELECT DISTINCT product_id FROM stock_movement WHERE org_id = ?1 "
        "UNION SELECT DISTINCT product_id FROM stock_cost WHERE org_id = ?1",
        orgId);
    db.run("INSERT OR REPLACE INTO stock_cost_meta (org_id, method, version) VALUES (?1, ?2, ?3)",
           orgId, costMethodText(method), kCostVersion);
  });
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

std::optional<std::string> optionalText(const std::optional<std::string>& text) { return text; }

}  // namespace

CostMethod shopCostMethod(data::OperationContext& ctx) { return costMethodOf(ctx.db(), ctx.orgId()); }

bool allowsNegativeStock(data::OperationContext& ctx) {
  Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  auto row = db.get("SELECT allow_negative_stock FROM organization WHERE id = ?1", orgId);
  return row && row->get<bool>(0);
}

Quantity onHandOf(data::OperationContext& ctx, const std::string& productId) {
  Database& db = ctx.db();
  auto row = db.get(
      "SELECT coalesce(sum(qty), 0) FROM stock_movement WHERE product_id = ?1 AND voided_at IS "
      "NULL",
      productId);
  return row ? row->get<std::int64_t>(0) : 0;
}

CostRefresh refreshCosts(data::OperationContext& ctx, const std::optional<std::string>& productId) {
  Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  CostRefresh out;
  const CostMethod method = shopCostMethod(ctx);
  if (!metaCurrent(db, orgId, method)) {
    resetMeta(db, orgId, method);
    refreshAllDirty(db, out);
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
  const CostMethod method = shopCostMethod(ctx);
  if (!metaCurrent(db, orgId, method)) resetMeta(db, orgId, method);
  for (const std::string& id : productIds) {
    if (isDirty(db, id)) refreshIsolated(db, id, method, out);
  }
  return out;
}

Position stockPosition(data::OperationContext& ctx, const std::string& productId,
                       const std::optional<std::string>& date) {
  Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  const CostMethod method = shopCostMethod(ctx);
  if (!metaCurrent(db, orgId, method) || isDirty(db, productId)) {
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

PostedStock postStock(data::OperationContext& ctx, const StockPosting& posting) {
  Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  const std::int64_t now = ctx.now();
  return db.transaction([&] {
    PostedStock posted;
    std::vector<std::string> touched;
    auto touch = [&touched](const std::string& id) {
      if (std::find(touched.begin(), touched.end(), id) == touched.end()) touched.push_back(id);
    };

    for (const std::string& id : posting.voids) {
      auto row = db.get(
          "SELECT product_id FROM stock_movement WHERE id = ?1 AND org_id = ?2 AND voided_at IS "
          "NULL",
          id, orgId);
      if (!row) throw DomainError("ledger.append_only", "movement " + id + " is not live");
      db.run("UPDATE stock_movement SET voided_at = ?2 WHERE id = ?1", id, now);
      touch(row->get<std::string>(0));
    }

    const bool allowNegative = posting.checkIssue ? allowsNegativeStock(ctx) : true;
    std::map<std::string, Quantity> onHand;  // running on hand of the products checked
    for (const MovementInput& move : posting.moves) {
      if (std::find(kKinds.begin(), kKinds.end(), move.kind) == kKinds.end()) {
        throw std::logic_error("postStock: unknown movement kind " + move.kind);
      }
      auto product = db.get(
          "SELECT inventory_enabled FROM product WHERE id = ?1 AND org_id = ?2", move.productId,
          orgId);
      if (!product) {
        throw DomainError("stock.unknown_product", "product " + move.productId + " not found",
                          move.productId);
      }
      if (!product->get<bool>(0)) {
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
      std::string id = data::newId();
      db.run(
          "INSERT INTO stock_movement (id, org_id, product_id, document_id, document_line_id, "
          "kind, qty, unit_cost, occurred_on, note, created_at, cctv_move_id) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
          id, orgId, move.productId, optionalText(move.documentId),
          optionalText(move.documentLineId), move.kind, move.qty,
          move.qty > 0 ? move.unitCost : std::optional<Money>(), move.occurredOn,
          optionalText(move.note), now, optionalText(move.cctvMoveId));
      posted.movementIds.push_back(std::move(id));
      touch(move.productId);
    }

    posted.costFailures = refreshProducts(ctx, touched).failures;
    return posted;
  });
}

}  // namespace vorn::areas::inventory
