// The sync area's hooks: the live channel's events reach the controller, a command that left
// changes to send asks for a quick push, clearing reaches the engine through the system
// area's hook points, and every attached database keeps its count of waiting records.
#include <boost/asio/this_coro.hpp>

#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"
#include "areas/sync/pending_count.hpp"
#include "areas/system/services.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

namespace {

// For clearing: a sync now as the sync page's button asks for one, its failure kept in the
// state; and the engine started again on the database that replaced the old one.
asio::awaitable<void> syncNowForClear(data::OperationContext& ctx) {
  Controller& c = controllerOf(ctx);
  c.learnExecutor(co_await asio::this_coro::executor);
  if (!c.link.approved) co_return;
  try {
    co_await c.now(ctx, NowOptions{.force = true, .pull = std::nullopt});
  } catch (...) {
    // The run noted its failure; the caller reads the state it left.
  }
}

asio::awaitable<void> restartForClear(data::OperationContext& ctx) { co_await controllerOf(ctx).restart(ctx); }

}  // namespace

void onOpen(Ctx& ctx) {
  system::fillSyncHooks({.syncNow = syncNowForClear, .restartSync = restartForClear});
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

void onAttach(data::Database& db) { data::ensureKept(db, pendingTable(), true); }

void afterCommand(Ctx& ctx, std::string_view name, const std::vector<std::string>& topics) {
  if (topics.empty() || name.starts_with("sync") || name == "turnOffSync" || name == "leaveShop") return;
  controllerOf(ctx).soon(ctx);
}

}  // namespace vorn::areas::sync
