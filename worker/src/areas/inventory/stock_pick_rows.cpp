/*
 * Turns database rows into the JSON that the stock pages receive. pickRowJson only converts a row
 * its caller has already selected, while the batch and partner functions run their own queries,
 * limited to the organization in the context. Columns are read by position, so a select list and
 * its reader must change together.
 */
#include "areas/inventory/stock_pick_rows.hpp"

#include "areas/inventory/inventory_views.hpp"

namespace vorn::areas::inventory {

using nlohmann::json;

json pickRowJson(const data::Row& row) {
  // The indexes follow the order of kPickColumns. Column 6 gives two flags: "off" makes both
  // false, "track_expiry" makes both true, and another mode sets batchTracked alone. Column 12 is
  // null for a product without a cost row and becomes 0.
  return {{"id", row.get<std::string>(0)},
          {"name", row.get<std::string>(1)},
          {"code", nullableJson(row.get<std::optional<std::string>>(2))},
          {"barcode", nullableJson(row.get<std::optional<std::string>>(3))},
          {"unit", row.get<std::string>(4)},
          {"allowFraction", row.get<bool>(5)},
          {"batchTracked", row.get<std::string>(6) != "off"},
          {"expiryRequired", row.get<std::string>(6) == "track_expiry"},
          {"trackSerials", row.get<bool>(7)},
          {"buyRate", row.get<std::int64_t>(8)},
          {"partnerId", nullableJson(row.get<std::optional<std::string>>(9))},
          {"parentId", nullableJson(row.get<std::optional<std::string>>(10))},
          {"onHand", row.get<std::int64_t>(11)},
          {"avgCost", row.get<std::optional<std::int64_t>>(12).value_or(0)},
          {"hasVariants", row.get<bool>(13)}};
}

json productBatchesJson(data::OperationContext& ctx, const std::string& productId) {
  json out = json::array();
  // expiry_on IS NULL is 0 for a dated batch and 1 for an undated one, which puts undated batches
  // last; batch_key and id settle equal dates.
  for (const data::Row& row : ctx.db().all("SELECT id, batch_no, expiry_on, qty FROM product_batch "
                                           "WHERE org_id = ?1 AND product_id = ?2 "
                                           "ORDER BY expiry_on IS NULL, expiry_on, batch_key, id",
                                           ctx.orgId(), productId)) {
    out.push_back({{"id", row.get<std::string>(0)},
                   {"batchNo", row.get<std::string>(1)},
                   {"expiryOn", nullableJson(row.get<std::optional<std::string>>(2))},
                   {"qty", row.get<std::int64_t>(3)}});
  }
  return out;
}

json activePartnersJson(data::OperationContext& ctx) {
  json out = json::array();
  // The id settles equal names, so the order stays the same between calls.
  for (const data::Row& row : ctx.db().all("SELECT id, name FROM partner WHERE org_id = ?1 AND "
                                           "archived_at IS NULL ORDER BY name COLLATE "
                                           "vorn_name, id",
                                           ctx.orgId())) {
    out.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  return out;
}

}  // namespace vorn::areas::inventory
