#include <boost/asio/awaitable.hpp>

#include "areas/staff/staff_operations.hpp"
#include "areas/staff/staff_session.hpp"

namespace vorn::areas::staff {

using nlohmann::json;


data::Operation staffLockOperation() {
  return {"staffLock", data::OperationKind::kCommand, allTopicNames(), false, "",
          "closes the staff session and forgets this PC's last user",
          data::AsyncRun([](data::OperationContext& ctx, json) -> boost::asio::awaitable<json> {
            StaffSession& s = session(ctx);
            if (s.facts && s.facts->ownPc) co_return json();
            s.staffId.reset();
            s.resolvedFor = &ctx.db();
            co_await rememberLastUser(ctx, nullptr);
            co_return json();
          })};
}

}  // namespace vorn::areas::staff
