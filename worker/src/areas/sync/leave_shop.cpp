// leaveShop (command): this PC leaves the shop's sync: its records stay, what waited to be
// sent or placed is forgotten.
#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"
#include "areas/sync/store.hpp"

namespace vorn::areas::sync {

nlohmann::json leaveShop(Ctx& ctx, const LeaveShopArgs&) {
  leave(ctx.db());
  controllerOf(ctx).reset();
  return nullptr;
}

}  // namespace vorn::areas::sync
