#include "areas/products/product_rules.hpp"
#include "areas/products/product_services.hpp"

namespace vorn::products {

std::vector<nlohmann::json> variantsOf(data::Database& db, const std::string& orgId,
                                       const std::string& parentId) {
  std::vector<nlohmann::json> out;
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

bool hasVariants(data::Database& db, const std::string& orgId, const std::string& parentId) {
  return db.get("SELECT 1 FROM product WHERE parent_product_id = ?1 AND org_id = ?2 AND "
                "archived_at IS NULL LIMIT 1",
                parentId, orgId)
      .has_value();
}

}  // namespace vorn::products
