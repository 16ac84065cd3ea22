#include "areas/products/operations.generated.hpp"
#include "areas/products/product_rules.hpp"
#include "areas/products/services.hpp"

namespace vorn::areas::products {

nlohmann::json createProduct(data::OperationContext& ctx, const nlohmann::json& input) {
  // The product save's create path: the same rules, opening stock and taxes.
  const nlohmann::json saved = productSave(ctx, {{"id", nullptr}, {"input", input}});
  const std::string id = saved.at("id").get<std::string>();
  auto row = ctx.db().get(
      "SELECT *, archived_at IS NOT NULL AS archived FROM product WHERE id = ?1 AND org_id = ?2",
      id, ctx.orgId());
  return productJson(*row);
}

}  // namespace vorn::areas::products
