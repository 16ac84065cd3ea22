// syncNow (long command): runs the setup, or a run whatever the timers say; null when the
// account is not approved or nothing ran.
#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

asio::awaitable<json> syncNow(Ctx& ctx, SyncNowArgs args) {
  Controller& c = controllerOf(ctx);
  c.learnExecutor(co_await asio::this_coro::executor);
  // The first-start screens of a staff member's own PC (getting the shop ready, waiting for
  // the person's details) run before that person has a staff row here: what they ask needs
  // nothing. Any other sync asks settings.manage, as the sync page's buttons do.
  const bool firstStart = c.link.staff && (args.setup.value_or(false) || !c.setup.is_null() || c.waitingForStaffRow(ctx));
  if (!firstStart) ctx.requirePermission("settings.manage");
  if (!c.link.approved) co_return nullptr;
  if (args.setup.value_or(false)) co_return co_await c.runSetup(ctx);
  NowOptions options{.start = args.start.value_or(false),
                     .join = args.join.value_or(false),
                     .force = true,
                     .quick = args.quick.value_or(false),
                     .pull = args.pull};
  co_return co_await c.now(ctx, options);
}

}  // namespace vorn::areas::sync
