#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "areas/inventory/stock_pick_rows.hpp"

namespace vorn::areas::inventory {

// Every inventory product that can hold stock (not archived, not a parent of sizes or
// colours), by name, and the batches of the batch-tracked ones by product id.
nlohmann::json stockTakeList(Ctx& ctx, const Args&) {
  refreshCosts(ctx);
  nlohmann::json rows = nlohmann::json::array();
  nlohmann::json batchInfo = nlohmann::json::object();
  for (const data::Row& row :
       ctx.db().all(std::string("SELECT ") + kPickColumns +
                        " FROM product p WHERE p.org_id = ?1 AND p.inventory_enabled = 1 AND "
                        "p.archived_at IS NULL "
                        "AND NOT EXISTS (SELECT 1 FROM product v WHERE v.parent_product_id = p.id "
                        "AND v.archived_at IS NULL) "
                        "ORDER BY p.name COLLATE vorn_name, p.id",
                    ctx.orgId())) {
    nlohmann::json item = pickRowJson(row);
    if (item["batchTracked"].get<bool>()) {
      batchInfo[item["id"].get<std::string>()] =
          productBatchesJson(ctx, item["id"].get<std::string>());
    }
    rows.push_back(std::move(item));
  }
  return {{"rows", std::move(rows)},
          {"batchInfo", std::move(batchInfo)},
          {"partners", activePartnersJson(ctx)},
          {"today", todayOf(ctx)}};
}

}  // namespace vorn::areas::inventory
