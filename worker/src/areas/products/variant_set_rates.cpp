#include "areas/products/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::products {

using data::DomainError;
using nlohmann::json;

json variantSetRates(Ctx& ctx, const Args& args) {
  data::Database& db = ctx.db();
  const auto parentId = args.value("productId", std::string());
  auto rate = [&](const char* key) -> std::optional<std::int64_t> {
    auto found = args.find(key);
    if (found == args.end() || found->is_null()) return std::nullopt;
    if (!found->is_number_integer() || found->get<std::int64_t>() < 0 ||
        found->get<std::int64_t>() > 9007199254740991) {
      throw DomainError("product.invalid_number", "a rate must be a whole number", *found);
    }
    return found->get<std::int64_t>();
  };
  const auto saleRate = rate("saleRate");
  const auto buyRate = rate("buyRate");
  const json ids = args.value("ids", json::array());
  for (const json& id : ids) {
    const std::string variantId = id.is_string() ? id.get<std::string>() : std::string();
    if (!db.get("SELECT 1 FROM product WHERE id = ?1 AND parent_product_id = ?2 AND org_id = ?3",
                variantId, parentId, ctx.orgId())) {
      throw DomainError("product.not_variant", variantId + " is not a variant of " + parentId);
    }
    db.run(
        "UPDATE product SET sale_rate = coalesce(?2, sale_rate), buy_rate = coalesce(?3, "
        "buy_rate), updated_at = ?4, version = version + 1 WHERE id = ?1",
        variantId, saleRate, buyRate, ctx.now());
  }
  return nullptr;
}

}  // namespace vorn::areas::products
