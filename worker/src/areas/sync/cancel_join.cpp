// cancelJoin (command): the join question is put off; the phase falls back to idle or off.
#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"

namespace vorn::areas::sync {

nlohmann::json cancelJoin(Ctx& ctx, const CancelJoinArgs&) {
  Controller& c = controllerOf(ctx);
  c.setup = nullptr;
  if (c.phase == "needsJoin" || c.phase == "shopEmpty") c.phase.clear();
  return nullptr;
}

}  // namespace vorn::areas::sync
