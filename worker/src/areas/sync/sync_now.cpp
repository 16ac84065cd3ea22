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
