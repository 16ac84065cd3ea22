#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// The ids of the counted products (inventory, not archived) that have a batch whose number
// contains the search, compared as batch keys with "%", "_" and "!" taken literally; none
// for a blank search.
nlohmann::json stockTakeBatchMatches(Ctx& ctx, const StockTakeBatchMatchesArgs& args) {
  nlohmann::json ids = nlohmann::json::array();
  const std::string search = codeKey(foldCodeText(args.search));
  if (search.empty()) return ids;
  for (const data::Row& row : ctx.db().all(
           "SELECT DISTINCT b.product_id FROM product_batch b JOIN product p ON p.id = b.product_id "
           "WHERE b.org_id = ?1 AND p.inventory_enabled = 1 AND p.archived_at IS NULL "
           "AND p.batch_mode <> 'off' AND b.batch_key LIKE ?2 ESCAPE '!' ORDER BY b.product_id",
           ctx.orgId(), data::likeContains(search))) {
    ids.push_back(row.get<std::string>(0));
  }
  return ids;
}

}  // namespace vorn::areas::inventory
