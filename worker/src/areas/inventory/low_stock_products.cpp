/*
 * Finds the organisation's products that are at or below their minimum stock on a given date,
 * summing their stock movements in a single query.
 */
#include "areas/inventory/services.hpp"
#include "data/dates.hpp"

namespace vorn::areas::inventory {

LowStock lowStockProducts(data::OperationContext& ctx, const std::string& date) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  data::parseIsoDate(date);
  LowStock out;
  // Movements dated after the given day are not counted. With no movements on_hand is 0, so a
  // product with a minimum is still listed; one with minimum 0 is not, even when on_hand is
  // negative.
  for (const data::Row& row : db.all(
           "SELECT p.id, p.name, p.unit, p.min_stock, p.partner_id, "
           "(SELECT coalesce(sum(m.qty), 0) FROM stock_movement m WHERE m.product_id = p.id "
           " AND m.voided_at IS NULL AND m.occurred_on <= ?2) AS on_hand "
           "FROM product p WHERE p.org_id = ?1 AND p.inventory_enabled = 1 AND p.archived_at IS "
           "NULL AND p.min_stock > 0 AND on_hand <= p.min_stock "
           "ORDER BY p.name COLLATE vorn_name, p.id",
           orgId, date)) {
    out.rows.push_back({row.get<std::string>(0), row.get<std::string>(1), row.get<std::string>(2),
                        row.get<std::int64_t>(5), row.get<std::int64_t>(3),
                        row.get<std::optional<std::string>>(4)});
  }
  out.count = static_cast<int>(out.rows.size());
  return out;
}

}  // namespace vorn::areas::inventory
