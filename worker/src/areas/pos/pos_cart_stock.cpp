// posCartStock: what the cart's inventory products have on hand.
#include "areas/inventory/services.hpp"
#include "areas/pos/operations.generated.hpp"

namespace vorn::areas::pos {

using nlohmann::json;

json posCartStock(Ctx& ctx, const PosCartStockArgs& args) {
  json out = json::object();
  // Read by id: the unary + keeps SQLite from walking every product of the shop.
  for (const data::Row& row : ctx.db().all(
           "SELECT p.id, p.unit FROM product p WHERE +p.org_id = ?1 AND p.inventory_enabled = 1 "
           "AND p.id IN (SELECT value FROM json_each(?2))",
           ctx.orgId(), json(args.productIds).dump())) {
    const std::string id = row.get<std::string>(0);
    out[id] = {{"onHand", inventory::onHandOf(ctx, id)}, {"unit", row.get<std::string>(1)}};
  }
  return out;
}

}  // namespace vorn::areas::pos
