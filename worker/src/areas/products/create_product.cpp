#include "areas/products/operations.generated.hpp"
#include "areas/products/product_rules.hpp"
#include "areas/products/services.hpp"
#include "data/shape.hpp"

namespace vorn::areas::products {

nlohmann::json createProduct(data::OperationContext& ctx, const nlohmann::json& input) {
  // The product save's create path: the same rules, opening stock and taxes, and the input
  // checked as a save's ("worker.bad_args" naming a field of the wrong type).
  static const nlohmann::json saveShape = [] {
    for (const data::Operation& operation : area().operations) {
      if (operation.name == "productSave") return operation.argsShape.value();
    }
    return nlohmann::json();
  }();
  const nlohmann::json args = {{"id", nullptr}, {"input", input}};
  data::requireArgs(saveShape, args);
  const nlohmann::json saved = productSave(ctx, data::shapeRead<ProductSaveArgs>(args));
  const std::string id = saved.at("id").get<std::string>();
  auto row = ctx.db().get(
      "SELECT *, archived_at IS NOT NULL AS archived FROM product WHERE id = ?1 AND org_id = ?2",
      id, ctx.orgId());
  return productJson(*row);
}

}  // namespace vorn::areas::products
