// turnOffSync (command): pauses sync on this PC; capture goes on, so nothing is lost.
#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"
#include "areas/sync/store.hpp"

namespace vorn::areas::sync {

nlohmann::json turnOffSync(Ctx& ctx, const TurnOffSyncArgs&) {
  setPaused(ctx.db(), true);
  Controller& c = controllerOf(ctx);
  if (c.phase != "otherShop") c.phase.clear();
  c.errorCode.reset();
  return nullptr;
}

}  // namespace vorn::areas::sync
