/*
 * Removes a staff member other than the owner. The row is deleted when no document, commission or
 * document line refers to it; otherwise the call is refused, or with `online` set the row stays
 * and is turned off.
 */
#include "areas/staff/permissions.hpp"
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

json staffRemove(Ctx& ctx, const StaffRemoveArgs& args) {
  data::Database& db = ctx.db();
  const std::string& id = args.id;
  // This lookup takes the shop's id, while the statements below go by the staff id alone, so it
  // has to come first.
  if (requireStaff(db, ctx.orgId(), id, "role").get<std::string>(0) == "owner") {
    throw data::DomainError("staff.owner_protected", "The owner cannot be removed");
  }
  const bool inUse =
      db.get(
            "SELECT 1 WHERE EXISTS (SELECT 1 FROM document WHERE created_by = ?1) "
            "OR EXISTS (SELECT 1 FROM commission WHERE staff_id = ?1) "
            "OR EXISTS (SELECT 1 FROM document_line WHERE staff_id = ?1)",
            id)
          .has_value();
  if (inUse) {
    if (!args.online) {
      throw data::DomainError("staff.in_use", "Staff member " + id + " has sales on record");
    }
    // A team member with sales on record is turned off instead.
    db.run(
        "UPDATE staff SET active = 0, failed_attempts = 0, locked_until = NULL, updated_at = ?2, "
        "version = version + 1 WHERE id = ?1",
        id, ctx.now());
  } else {
    db.run("DELETE FROM staff WHERE id = ?1", id);
  }
  // Asked after the change, because losing this member can end staff mode, and the session then
  // keeps no staff id.
  if (!staffModeOn(db, ctx.orgId())) session(ctx).staffId.reset();
  return json();
}

}  // namespace vorn::areas::staff
