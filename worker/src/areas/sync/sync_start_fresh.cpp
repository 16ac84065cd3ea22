// syncStartFresh (command): on a PC whose records belong to another shop than the signed-in
// one, replaces its database by an empty shop that keeps the PC's own settings and numbering,
// after a safety copy, and sets up sync again with the same account.
#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"
#include "areas/sync/store.hpp"
#include "areas/system/services.hpp"
#include "data/domain_error.hpp"
#include "data/safety_copy.hpp"
#include "data/topics.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

asio::awaitable<json> syncStartFresh(Ctx& ctx, SyncStartFreshArgs) {
  Controller& c = controllerOf(ctx);
  c.learnExecutor(co_await asio::this_coro::executor);
  const bool otherShop = c.phase == "otherShop" || (c.setup.is_object() && c.setup.value("state", "") == "otherShop");
  if (!otherShop) {
    throw data::DomainError("sync.not_other_shop", "This PC's records belong to the signed-in shop");
  }
  co_await data::requireSafetyCopy(ctx, "nothing was replaced");
  std::vector<std::string> topics;
  for (std::string_view t : data::allTopics()) topics.emplace_back(t);
  try {
    const data::Bytes bytes = system::emptyShopKeepingThisPc(ctx);
    ctx.replaceDatabase(bytes);
    leave(ctx.db());
  } catch (...) {
    ctx.changed(topics);
    throw;
  }
  ctx.changed(topics);
  const AccountLink link = c.link;
  c.reset();
  co_await c.accountChanged(ctx, link);
  co_return nullptr;
}

}  // namespace vorn::areas::sync
