#include <algorithm>

#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "areas/inventory/stock_pick_rows.hpp"
#include "data/collation.hpp"
#include "data/paging.hpp"

namespace vorn::areas::inventory {

// Inventory products that are not archived and are not a parent of sizes or colours: a
// code or barcode equal to the text first, then names or codes containing it, by name.
nlohmann::json inventoryProductOptions(Ctx& ctx, const InventoryProductOptionsArgs& args) {
  refreshCosts(ctx);
  const std::string search(data::trimSpace(args.search));
  const std::int64_t limit = std::clamp<std::int64_t>(args.limit, 1, 100);
  const std::string folded = data::foldName(search);
  nlohmann::json out = nlohmann::json::array();
  for (const data::Row& row :
       ctx.db().all(std::string("SELECT ") + kPickColumns +
                        " FROM product p WHERE p.org_id = ?1 AND p.inventory_enabled = 1 AND "
                        "p.archived_at IS NULL "
                        "AND NOT EXISTS (SELECT 1 FROM product v WHERE v.parent_product_id = p.id "
                        "AND v.archived_at IS NULL) "
                        "AND (?2 = '' OR fold_name(p.name) LIKE ?3 ESCAPE '!' OR "
                        "fold_name(coalesce(p.code, '')) LIKE ?3 "
                        "ESCAPE '!' OR fold_name(coalesce(p.barcode, '')) = ?2) "
                        "ORDER BY (fold_name(coalesce(p.code, '')) = ?2 OR "
                        "fold_name(coalesce(p.barcode, '')) = ?2) DESC, "
                        "p.name COLLATE vorn_name, p.id LIMIT ?4",
                    ctx.orgId(), folded, data::likeContains(folded), limit)) {
    out.push_back(pickRowJson(row));
  }
  return out;
}

}  // namespace vorn::areas::inventory
