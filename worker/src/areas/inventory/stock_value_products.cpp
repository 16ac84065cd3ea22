/*
 * Passes the search to stockValueView and returns its answer unchanged.
 */
#include "areas/inventory/inventory_views.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

nlohmann::json stockValueProducts(Ctx& ctx, const StockValueProductsArgs& args) {
  // An absent open list is passed as an empty one.
  return stockValueView(ctx, args.search, args.open.value_or(std::vector<std::string>{}));
}

}  // namespace vorn::areas::inventory
