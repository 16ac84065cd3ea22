/*
 * Turns a staff member on or off, but never turns an owner off.
 */
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

json staffSetActive(Ctx& ctx, const StaffSetActiveArgs& args) {
  data::Database& db = ctx.db();
  const std::string& id = args.id;
  const data::Row row = requireStaff(db, ctx.orgId(), id, "role, name");
  const bool active = args.active;
  if (row.get<std::string>(0) == "owner" && !active) {
    throw data::DomainError("staff.owner_protected", "The owner cannot be turned off");
  }
  // Names are compared among active members only, so this one may have been taken while the member
  // was off.
  if (active) checkNameFree(db, ctx.orgId(), row.get<std::string>(1), id);
  // Both directions also clear the failure count and the PIN lock.
  db.run(
      "UPDATE staff SET active = ?2, failed_attempts = 0, locked_until = NULL, updated_at = ?3, "
      "version = version + 1 WHERE id = ?1",
      id, active, ctx.now());
  return *findStaff(db, ctx.orgId(), id);
}

}  // namespace vorn::areas::staff
