#include "areas/settings/services.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// Stores the valuation method ("average" or "fifo") through the shop write (settings.manage). Changing it drops the shop's cost cache meta row
// (a schema trigger), so the next read of a cost rebuilds every product once.
nlohmann::json inventorySetValuation(Ctx& ctx, const InventorySetValuationArgs& args) {
  areas::settings::shopWrite(ctx, {{"inventoryValuation", args.method}});
  return nullptr;
}

}  // namespace vorn::areas::inventory
