/*
 * Answers the session query: resolves without creating an owner row, and announces all topics when
 * the current person changed.
 */
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"

namespace vorn::areas::staff {

using nlohmann::json;


nlohmann::json staffSession(Ctx& ctx, const StaffSessionArgs&) {
  if (resolveSession(ctx, /*mayCreateOwner=*/false)) {
    auto names = allTopicNames();
    ctx.changed(std::vector<std::string>(names.begin(), names.end()));
  }
  return sessionView(ctx);
}

}  // namespace vorn::areas::staff
