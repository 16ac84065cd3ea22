#include "areas/inventory/services.hpp"
#include "areas/products/operations.generated.hpp"
#include "areas/products/product_rules.hpp"

namespace vorn::areas::products {

using nlohmann::json;

// The active sizes and colours of a product, in the order they were made, with on hand.
json variantList(Ctx& ctx, const VariantListArgs& args) {
  json rows = json::array();
  for (const data::Row& row : ctx.db().all(
           "SELECT p.id, p.name, p.variant_size, p.variant_colour, p.code, p.barcode, p.unit, "
           "p.sale_rate, p.buy_rate, p.inventory_enabled, " + inventory::onHandNowSql("p.id") + " AS on_hand "
           "FROM product p WHERE p.parent_product_id = ?1 AND p.org_id = ?2 AND p.archived_at "
           "IS NULL ORDER BY p.created_at, p.id",
           args.productId, ctx.orgId())) {
    rows.push_back(productJson(row));
  }
  return rows;
}

}  // namespace vorn::areas::products
