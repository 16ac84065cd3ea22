/*
 * Answers the shop-wide values a stock adjustment starts from, before any product is chosen; the
 * operation's arguments are not read.
 */
#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "areas/inventory/stock_pick_rows.hpp"

namespace vorn::areas::inventory {

nlohmann::json adjustStockContext(Ctx& ctx, const AdjustStockContextArgs&) {
  return {{"allowNegative", allowsNegativeStock(ctx)},
          {"partners", activePartnersJson(ctx)},
          {"today", todayOf(ctx)}};
}

}  // namespace vorn::areas::inventory
