// refetchAll (long command): reads the whole shop again; what waits to be sent goes first.
#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"
#include "areas/sync/store.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

asio::awaitable<json> refetchAll(Ctx& ctx, RefetchAllArgs) {
  Controller& c = controllerOf(ctx);
  c.learnExecutor(co_await asio::this_coro::executor);
  if (hasPending(ctx.db())) co_await c.now(ctx, NowOptions{.force = true, .pull = std::nullopt});
  resetForRefetch(ctx.db());
  json result = co_await c.now(ctx, NowOptions{.force = true, .pull = std::nullopt});
  ctx.changed({"sync"});
  co_return result;
}

}  // namespace vorn::areas::sync
