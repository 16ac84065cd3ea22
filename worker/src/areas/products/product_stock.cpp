/*
 * Answers the stock position of one product together with the product fields and the shop setting
 * needed to read it.
 */
#include "areas/products/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::products {

using nlohmann::json;

json productStock(Ctx& ctx, const ProductStockArgs& args) {
  data::Database& db = ctx.db();
  const std::string& id = args.id;
  // The org condition makes a product of another organization look missing, so it gets the same
  // product.not_found.
  auto row = db.get("SELECT min_stock, unit, partner_id FROM product WHERE id = ?1 AND org_id = ?2",
                    id, ctx.orgId());
  if (!row) throw data::DomainError("product.not_found", "product " + id + " not found", id);
  // Asked for only once the product is known to exist in this organization.
  const inventory::Position position = inventory::stockPosition(ctx, id);
  return {{"onHand", position.onHand},
          {"avgCost", position.avgCost},
          {"value", position.value},
          {"minStock", row->get<std::int64_t>(0)},
          {"unit", row->get<std::string>(1)},
          {"partnerId", row->isNull(2) ? json() : json(row->get<std::string>(2))},
          {"allowNegative", inventory::allowsNegativeStock(ctx)}};
}

}  // namespace vorn::areas::products
