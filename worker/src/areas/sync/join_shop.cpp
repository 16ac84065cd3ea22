// joinShop (long command): a safety copy first, then a run that replaces this PC's shop
// records by the shop's.
#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"
#include "data/safety_copy.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

asio::awaitable<json> joinShop(Ctx& ctx, JoinShopArgs) {
  Controller& c = controllerOf(ctx);
  c.learnExecutor(co_await asio::this_coro::executor);
  co_await data::requireSafetyCopy(ctx, "nothing was replaced");
  json result = co_await c.now(ctx, NowOptions{.join = true, .force = true, .pull = std::nullopt});
  c.setup = nullptr;
  co_return result;
}

}  // namespace vorn::areas::sync
