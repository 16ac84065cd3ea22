#include "areas/inventory/services.hpp"
#include "areas/products/operations.generated.hpp"

namespace vorn::areas::products {

// One adjustment dated today on the local calendar; the cost counts for stock in only.
nlohmann::json productQuickAdjust(Ctx& ctx, const Args& args) {
  nlohmann::json line = args.is_object() ? args : nlohmann::json::object();
  const nlohmann::json qty = line.value("qty", nlohmann::json());
  if (qty.is_number_integer() && qty.get<std::int64_t>() < 0) line["unitCost"] = nullptr;
  line.erase("batch");
  inventory::postAdjustment(ctx, inventory::adjustmentLineOf(line, inventory::todayOf(ctx)));
  return nullptr;
}

}  // namespace vorn::areas::products
