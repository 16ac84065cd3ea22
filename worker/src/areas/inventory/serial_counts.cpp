#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// How many of a product's serials are in each state, read from the product's part of the
// serial list index (product, status, ...), so the cost follows that product's serials only.
nlohmann::json serialCounts(Ctx& ctx, const SerialCountsArgs& args) {
  nlohmann::json out = {{"inStock", 0}, {"sold", 0}, {"faulty", 0}, {"void", 0}};
  for (const data::Row& row :
       ctx.db().all("SELECT status, count(*) FROM product_serial WHERE product_id = ?1 AND org_id = ?2 GROUP BY status",
                    args.productId, ctx.orgId())) {
    const std::string status = row.get<std::string>(0);
    out[status == "in_stock" ? "inStock" : status] = row.get<std::int64_t>(1);
  }
  return out;
}

}  // namespace vorn::areas::inventory
