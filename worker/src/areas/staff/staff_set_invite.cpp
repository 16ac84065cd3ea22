/*
 * Stores or clears the invite id of a staff member.
 */
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

nlohmann::json staffSetInvite(Ctx& ctx, const StaffSetInviteArgs& args) {
  const std::string& id = args.id;
  // A blank id is stored as NULL. The row is not read first: zero changed rows means no such
  // member in this organization.
  auto changed = ctx.db().run(
      "UPDATE staff SET invite_id = ?3, updated_at = ?4, version = version + 1 "
      "WHERE id = ?1 AND org_id = ?2",
      id, ctx.orgId(), trimmedOrNull(orNull(args.inviteId)), ctx.now());
  if (changed.changes == 0) {
    throw data::DomainError("staff.not_found", "Staff member " + id + " not found");
  }
  return *findStaff(ctx.db(), ctx.orgId(), id);
}

}  // namespace vorn::areas::staff
