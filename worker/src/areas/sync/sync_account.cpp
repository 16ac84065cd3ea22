// syncAccount (long command): the page's account link ({approved, shopId, staff, memberId}),
// sent whenever the account changes; starts the live channel, or the setup of a PC that is in
// no shop yet.
#include "areas/sync/controller.hpp"
#include "areas/sync/operations.generated.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

asio::awaitable<json> syncAccount(Ctx& ctx, SyncAccountArgs args) {
  AccountLink link;
  link.approved = args.approved;
  link.shopId = args.shopId;
  link.staff = args.staff;
  link.memberId = args.memberId;
  co_await controllerOf(ctx).accountChanged(ctx, std::move(link));
  co_return nullptr;
}

}  // namespace vorn::areas::sync
