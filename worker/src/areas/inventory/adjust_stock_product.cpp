#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "areas/inventory/stock_pick_rows.hpp"

namespace vorn::areas::inventory {

// null for a product that is archived, unknown or does not track inventory.
nlohmann::json adjustStockProduct(Ctx& ctx, const AdjustStockProductArgs& args) {
  const std::string& productId = args.productId;
  refreshCosts(ctx, productId);
  auto row = ctx.db().get(
      std::string("SELECT ") + kPickColumns +
          " FROM product p WHERE p.org_id = ?1 AND p.id = ?2 AND p.inventory_enabled = 1 "
          "AND p.archived_at IS NULL",
      ctx.orgId(), productId);
  if (!row) return nullptr;
  return {{"product", pickRowJson(*row)}, {"batches", productBatchesJson(ctx, productId)}};
}

}  // namespace vorn::areas::inventory
