#include "areas/inventory/services.hpp"
#include "areas/products/operations.generated.hpp"

namespace vorn::areas::products {

// One adjustment dated today on the local calendar; the cost counts for stock in only.
nlohmann::json productQuickAdjust(Ctx& ctx, const ProductQuickAdjustArgs& args) {
  auto orNull = [](const auto& value) { return value ? nlohmann::json(*value) : nlohmann::json(); };
  // The line as the adjustments read it, without batches.
  const nlohmann::json line = {{"productId", args.productId},
                               {"qty", args.qty},
                               {"unitCost", args.qty < 0 ? nlohmann::json() : orNull(args.unitCost)},
                               {"partnerId", orNull(args.partnerId)},
                               {"note", orNull(args.note)}};
  inventory::postAdjustment(ctx, inventory::adjustmentLineOf(line, inventory::todayOf(ctx)));
  return nullptr;
}

}  // namespace vorn::areas::products
