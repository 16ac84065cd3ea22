// The sync area's hooks: the live channel's events reach the controller, and a command that
// left changes to send asks for a quick push.
#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"

namespace vorn::areas::sync {

using nlohmann::json;

void onOpen(Ctx& ctx) {
  controllerOf(ctx);
  ctx.onEvent("live", [&ctx](const json& payload) {
    if (payload.is_object() && payload.contains("cursor") && payload["cursor"].is_number()) {
      controllerOf(ctx).remoteNotice(ctx, payload["cursor"].get<std::int64_t>());
    }
  });
  ctx.onEvent("liveState", [&ctx](const json& payload) {
    controllerOf(ctx).live = payload.is_boolean() && payload.get<bool>();
  });
}

void afterCommand(Ctx& ctx, std::string_view name, const std::vector<std::string>& topics) {
  if (topics.empty() || name.starts_with("sync") || name == "turnOffSync" || name == "leaveShop") return;
  controllerOf(ctx).soon(ctx);
}

}  // namespace vorn::areas::sync
