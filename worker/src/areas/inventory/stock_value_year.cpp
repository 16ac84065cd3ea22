#include "areas/inventory/inventory_views.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

nlohmann::json stockValueYear(Ctx& ctx, const Args& args) {
  return stockValueYearRows(ctx, yearArg(args, ctx));
}

}  // namespace vorn::areas::inventory
