/*
 * Settles the year from the argument and the context through yearOf, then returns
 * stockValueYearRows for it.
 */
#include "areas/inventory/inventory_views.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

nlohmann::json stockValueYear(Ctx& ctx, const StockValueYearArgs& args) {
  return stockValueYearRows(ctx, yearOf(args.year, ctx));
}

}  // namespace vorn::areas::inventory
