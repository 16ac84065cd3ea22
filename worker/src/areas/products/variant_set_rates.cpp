/*
 * Sets the sale rate, the buy rate or both on chosen variants of one parent. Both rates are
 * checked before the loop, and each id is confirmed as a variant of that parent in the shop before
 * its row is written.
 */
#include "areas/products/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::products {

using data::DomainError;
using nlohmann::json;

json variantSetRates(Ctx& ctx, const VariantSetRatesArgs& args) {
  data::Database& db = ctx.db();
  const std::string& parentId = args.productId;
  auto rate = [](const std::optional<data::Money>& value) {
    if (value && *value < 0) throw DomainError("product.invalid_number", "a rate must be a whole number", *value);
    return value;
  };
  const auto saleRate = rate(args.saleRate);
  const auto buyRate = rate(args.buyRate);
  // An absent id list changes nothing; it does not mean all variants.
  for (const std::string& variantId : args.ids.value_or(std::vector<std::string>{})) {
    if (!db.get("SELECT 1 FROM product WHERE id = ?1 AND parent_product_id = ?2 AND org_id = ?3",
                variantId, parentId, ctx.orgId())) {
      throw DomainError("product.not_variant", variantId + " is not a variant of " + parentId);
    }
    // A null rate leaves the stored one alone, while 0 overwrites it.
    db.run(
        "UPDATE product SET sale_rate = coalesce(?2, sale_rate), buy_rate = coalesce(?3, "
        "buy_rate), updated_at = ?4, version = version + 1 WHERE id = ?1",
        variantId, saleRate, buyRate, ctx.now());
  }
  return nullptr;
}

}  // namespace vorn::areas::products
