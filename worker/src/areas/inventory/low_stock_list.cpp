/*
 * Answers the low-stock list by taking the rows lowStockProducts finds for today and narrowing
 * them in memory by the search text.
 */
#include "areas/inventory/inventory_views.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "data/collation.hpp"

namespace vorn::areas::inventory {

// Today's low products whose name contains the search text (any case, taken literally).
nlohmann::json lowStockList(Ctx& ctx, const LowStockListArgs& args) {
  const std::string search = data::foldName(data::trimSpace(args.search));
  nlohmann::json rows = nlohmann::json::array();
  for (const LowStockRow& row : lowStockProducts(ctx, todayOf(ctx)).rows) {
    // The text may sit anywhere in the name; a search left empty by trimming and folding keeps
    // each row that the query returned.
    if (!search.empty() && data::foldName(row.name).find(search) == std::string::npos) continue;
    rows.push_back({{"productId", row.productId},
                    {"name", row.name},
                    {"unit", row.unit},
                    {"onHand", row.onHand},
                    {"minStock", row.minStock},
                    {"partnerId", nullableJson(row.partnerId)}});
  }
  return rows;
}

}  // namespace vorn::areas::inventory
