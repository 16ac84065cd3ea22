// partnerCount: how many partners the shop's partner list holds, archived ones left out; the
// inventory settings offer the owner-follows-lots choice only once there is one.
#include "areas/settings/operations.generated.hpp"

namespace vorn::areas::settings {

nlohmann::json partnerCount(Ctx& ctx, const PartnerCountArgs&) {
  return ctx.db()
      .get("SELECT count(*) FROM partner WHERE org_id = ?1 AND archived_at IS NULL", ctx.orgId())
      ->get<std::int64_t>(0);
}

}  // namespace vorn::areas::settings
