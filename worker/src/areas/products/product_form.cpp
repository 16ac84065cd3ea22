/*
 * Answers a new product with the shop's visible fields and empty defaults, and an existing one
 * with a field list widened by what its record holds. The product is looked up under the caller's
 * shop first, so the later reads by product id alone run only for a product of that shop.
 */
#include <algorithm>

#include "areas/products/operations.generated.hpp"
#include "areas/products/product_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::products {

using nlohmann::json;

// What the product form needs: the product, its taxes, the fields to show (the shop's
// visible fields plus any field the product already uses, unless hidden) and whether its
// opening stock is locked.
json productForm(Ctx& ctx, const ProductFormArgs& args) {
  data::Database& db = ctx.db();
  const json settings = shopSettings(db, ctx.orgId());
  std::vector<std::string> fields = visibleFields(settings);
  if (!args.id) return {{"product", nullptr}, {"taxes", json::array()}, {"fields", fields},
                            {"openingLocked", false}, {"variantCount", 0}};

  const std::string& id = *args.id;
  auto row = db.get("SELECT * FROM product WHERE id = ?1 AND org_id = ?2", id, ctx.orgId());
  if (!row) throw data::DomainError("product.not_found", "product not found", id);
  const json product = productJson(*row);
  // Archived variants are not counted, so a product whose variants are all archived does not bring
  // in the "variants" field by itself.
  const auto variantCount =
      db.get("SELECT count(*) FROM product WHERE parent_product_id = ?1 AND archived_at IS NULL",
             id)
          ->get<std::int64_t>(0);

  const json hidden = fieldOverrides(settings)["hide"];
  // Only ever adds a field. One the shop has put on its "hide" list stays out even when the
  // product uses it, and one already in the list is not added twice.
  auto use = [&](std::string_view field, bool used) {
    if (!used) return;
    if (std::any_of(hidden.begin(), hidden.end(), [&](const json& f) { return f == field; })) {
      return;
    }
    if (std::find(fields.begin(), fields.end(), field) == fields.end()) fields.emplace_back(field);
  };
  auto hasText = [&](const char* key) {
    // Null and empty text both count as not used.
    return product[key].is_string() && !product[key].get<std::string>().empty();
  };
  use("trackSerials", product["trackSerials"] == true);
  use("brand", hasText("brand"));
  use("model", hasText("model"));
  use("specs", hasText("specs"));
  use("warranty", product["warrantyValue"] != 0);
  use("batch", product["batchMode"] != "off");
  use("variants", variantCount > 0);
  // `use` appends at the end, so the list is built again in the order of `kProductFields`; a name
  // not in that table drops out.
  std::vector<std::string> ordered;
  for (std::string_view field : kProductFields) {
    if (std::find(fields.begin(), fields.end(), field) != fields.end()) ordered.emplace_back(field);
  }

  json taxes = json::array();
  for (const data::Row& tax :
       db.all("SELECT tax_id, rate_bp FROM product_tax WHERE product_id = ?1 ORDER BY tax_id",
              id)) {
    taxes.push_back({{"taxId", tax.get<std::string>(0)}, {"rateBp", tax.get<std::int64_t>(1)}});
  }
  // A single stock movement of the product itself is enough to lock its opening stock; movements
  // of its variants are not looked at.
  const bool moved =
      db.get("SELECT 1 FROM stock_movement WHERE product_id = ?1 LIMIT 1", id)
          .has_value();
  return {{"product", product},         {"taxes", taxes},
          {"fields", ordered},          {"openingLocked", moved},
          {"variantCount", variantCount}};
}

}  // namespace vorn::areas::products
