#include "areas/settings/services.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// Stores the valuation method through the shop write (settings.manage; "settings.invalid"
// for anything but "average" or "fifo"). Changing it drops the shop's cost cache meta row
// (a schema trigger), so the next read of a cost rebuilds every product once.
nlohmann::json inventorySetValuation(data::OperationContext& ctx, const nlohmann::json& args) {
  const nlohmann::json method = args.is_object() ? args.value("method", nlohmann::json()) : nlohmann::json();
  areas::settings::shopWrite(ctx, {{"inventoryValuation", method}});
  return nullptr;
}

}  // namespace vorn::areas::inventory
