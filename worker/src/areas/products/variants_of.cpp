/*
 * Reads a product's variants, as full rows or as a plain yes or no. The two treat archived
 * variants differently: a product whose variants are all archived still lists rows, yet
 * hasVariants answers false.
 */
#include "areas/products/product_rules.hpp"
#include "areas/products/services.hpp"

namespace vorn::areas::products {

std::vector<nlohmann::json> variantsOf(data::OperationContext& ctx, const std::string& parentId) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  std::vector<nlohmann::json> out;
  // Variants made together can share a creation time, so the id settles their order. A parent of
  // another shop gives an empty list, not an error.
  for (const data::Row& row : db.all(
           "SELECT id, name, variant_size, variant_colour, code, barcode, unit, sale_rate, "
           "buy_rate, inventory_enabled, allow_fraction, track_serials, batch_mode, partner_id, "
           "archived_at IS NOT NULL AS archived "
           "FROM product WHERE parent_product_id = ?1 AND org_id = ?2 ORDER BY created_at, id",
           parentId, orgId)) {
    out.push_back(productJson(row));
  }
  return out;
}

bool hasVariants(data::OperationContext& ctx, const std::string& parentId) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  return db.get("SELECT 1 FROM product WHERE parent_product_id = ?1 AND org_id = ?2 AND "
                "archived_at IS NULL LIMIT 1",
                parentId, orgId)
      .has_value();
}

}  // namespace vorn::areas::products
