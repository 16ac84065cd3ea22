/*
 * Reads stock levels from the stock_cost cache in two ways. stockPositionsAsOf refreshes the
 * cache, then lists the tracked, unarchived products as they stood on a date, without those whose
 * costs failed. onHandNowSql refreshes nothing: it builds an SQL expression for use inside another
 * query, which sums the movements themselves when the product is marked dirty.
 */
#include <algorithm>

#include "areas/inventory/services.hpp"
#include "data/dates.hpp"

namespace vorn::areas::inventory {

InventoryPositions stockPositionsAsOf(data::OperationContext& ctx, const std::string& date, bool lowOnly) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  // The parsed result is dropped. The query compares the date as text, which follows the calendar
  // only for ISO dates.
  data::parseIsoDate(date);
  InventoryPositions out;
  out.costFailures = refreshCosts(ctx).failures;
  auto failed = [&out](const std::string& productId) {
    return std::any_of(out.costFailures.begin(), out.costFailures.end(),
                       [&](const CostFailure& f) { return f.productId == productId; });
  };
  // The latest cache row on or before the date, in ledger order.
  const auto rows = db.all(
      "SELECT p.id, p.name, p.unit, p.min_stock, c.on_hand, c.avg_cost, c.value "
      "FROM product p LEFT JOIN stock_cost c ON c.movement_id = ("
      "  SELECT s.movement_id FROM stock_cost s WHERE s.product_id = p.id AND s.occurred_on <= ?2 "
      "  ORDER BY s.occurred_on DESC, s.created_at DESC, s.movement_id DESC LIMIT 1) "
      "WHERE p.org_id = ?1 AND p.inventory_enabled = 1 AND p.archived_at IS NULL "
      "ORDER BY p.name COLLATE vorn_name, p.id",
      orgId, date);
  for (const data::Row& row : rows) {
    InventoryRow item;
    item.productId = row.get<std::string>(0);
    if (failed(item.productId)) continue;
    item.name = row.get<std::string>(1);
    item.unit = row.get<std::string>(2);
    item.minStock = row.get<std::int64_t>(3);
    // A product with no cache row on or before the date still gets a row from the LEFT JOIN, with
    // nulls that count as 0.
    item.onHand = row.get<std::optional<std::int64_t>>(4).value_or(0);
    item.avgCost = row.get<std::optional<std::int64_t>>(5).value_or(0);
    item.value = row.get<std::optional<std::int64_t>>(6).value_or(0);
    // The minimum itself is already low: 5000 on hand with a minimum of 5000 is listed. A minimum
    // of 0 turns the check off, even for negative stock.
    item.low = item.minStock > 0 && item.onHand <= item.minStock;
    if (lowOnly && !item.low) continue;
    out.rows.push_back(std::move(item));
  }
  return out;
}

// productId is pasted in as SQL text, so it must be an expression such as p.id, not a bare id
// value. The subqueries use the aliases d, m and c, which would hide an outer table of the same
// alias.
std::string onHandNowSql(std::string_view productId) {
  const std::string id(productId);
  return "(CASE WHEN EXISTS (SELECT 1 FROM stock_cost_dirty d WHERE d.product_id = " + id + ") "
         "THEN (SELECT coalesce(sum(m.qty), 0) FROM stock_movement m WHERE m.product_id = " + id +
         " AND m.voided_at IS NULL) "
         "ELSE coalesce((SELECT c.on_hand FROM stock_cost c WHERE c.product_id = " + id +
         " ORDER BY c.occurred_on DESC, c.created_at DESC, c.movement_id DESC LIMIT 1), 0) END)";
}

}  // namespace vorn::areas::inventory
