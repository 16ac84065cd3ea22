#include "areas/inventory/inventory_views.hpp"
#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

nlohmann::json stockValueProducts(Ctx& ctx, const Args& args) {
  return stockValueView(ctx, textArg(args, "search"), idsArg(args, "open"));
}

}  // namespace vorn::areas::inventory
