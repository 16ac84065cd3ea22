/*
 * Clears the session's staff id and has the host forget the last user; when the session's facts
 * say ownPc, it changes nothing.
 */
#include <boost/asio/awaitable.hpp>

#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"

namespace vorn::areas::staff {

using nlohmann::json;


boost::asio::awaitable<nlohmann::json> staffLock(Ctx& ctx, StaffLockArgs) {
  StaffSession& s = session(ctx);
  if (s.facts && s.facts->ownPc) co_return json();
  s.staffId.reset();
  s.resolvedFor = &ctx.db();
  co_await rememberLastUser(ctx, nullptr);
  co_return json();
}

}  // namespace vorn::areas::staff
