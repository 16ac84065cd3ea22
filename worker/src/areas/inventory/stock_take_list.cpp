#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "areas/inventory/stock_pick_rows.hpp"

namespace vorn::areas::inventory {

// Every inventory product that can hold stock (not archived, not a parent of sizes or
// colours), by name. The batches of the batch-tracked ones are read a page at a time
// (stockTakeBatches), so a product with many batches does not weigh on the list.
nlohmann::json stockTakeList(Ctx& ctx, const StockTakeListArgs&) {
  refreshCosts(ctx);
  nlohmann::json rows = nlohmann::json::array();
  for (const data::Row& row :
       ctx.db().all(std::string("SELECT ") + kPickColumns +
                        " FROM product p WHERE p.org_id = ?1 AND p.inventory_enabled = 1 AND "
                        "p.archived_at IS NULL "
                        "AND NOT EXISTS (SELECT 1 FROM product v WHERE v.parent_product_id = p.id "
                        "AND v.archived_at IS NULL) "
                        "ORDER BY p.name COLLATE vorn_name, p.id",
                    ctx.orgId())) {
    rows.push_back(pickRowJson(row));
  }
  return {{"rows", std::move(rows)},
          {"partners", activePartnersJson(ctx)},
          {"today", todayOf(ctx)}};
}

}  // namespace vorn::areas::inventory
