/*
 * Pushes a parent product's descriptive fields and tax rows down to each of its active variants,
 * overwriting what they held. The parent is first confirmed to belong to the shop, then the
 * variants are listed and updated one by one. Names, codes, rates and stock settings stay as each
 * variant has them.
 */
#include "areas/products/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::products {

using data::DomainError;
using nlohmann::json;

json variantCopyShared(Ctx& ctx, const VariantCopySharedArgs& args) {
  data::Database& db = ctx.db();
  const std::string& parentId = args.productId;
  if (!db.get("SELECT 1 FROM product WHERE id = ?1 AND org_id = ?2", parentId, ctx.orgId())) {
    throw DomainError("product.not_found", "product " + parentId + " not found", parentId);
  }
  const auto variants =
      db.all("SELECT id FROM product WHERE parent_product_id = ?1 AND archived_at IS NULL",
             parentId);
  for (const data::Row& row : variants) {
    const auto id = row.get<std::string>(0);
    // All nine columns are taken from the parent as they are, so a null there clears the variant's
    // value too.
    db.run(
        "UPDATE product SET (unit, category_id, supplier_id, description, brand, model, specs, "
        "warranty_value, warranty_unit) = (SELECT unit, category_id, supplier_id, description, "
        "brand, model, specs, warranty_value, warranty_unit FROM product WHERE id = ?2), "
        "updated_at = ?3, version = version + 1 WHERE id = ?1",
        id, parentId, ctx.now());
    // Taxes are replaced, not merged: without the delete, a tax the parent has dropped would stay
    // on the variant.
    db.run("DELETE FROM product_tax WHERE product_id = ?1", id);
    db.run(
        "INSERT INTO product_tax (product_id, tax_id, rate_bp) SELECT ?1, tax_id, rate_bp "
        "FROM product_tax WHERE product_id = ?2",
        id, parentId);
  }
  return {{"copied", variants.size()}};
}

}  // namespace vorn::areas::products
