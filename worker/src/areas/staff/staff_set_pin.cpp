#include "areas/staff/permissions.hpp"
#include "data/pin_hash.hpp"
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

// The first owner PIN needs no permission only because, while staff mode is off, nothing
// is checked; once staff mode is on, even a PIN-less owner's PIN needs staff.manage.
json staffSetPin(Ctx& ctx, const StaffSetPinArgs& args) {
  data::Database& db = ctx.db();
  const std::string id = args.id ? *args.id : ensureOwner(db, ctx.orgId(), ctx.now());
  if (!db.get("SELECT 1 FROM staff WHERE id = ?1 AND org_id = ?2", id, ctx.orgId())) {
    throw data::DomainError("staff.not_found", "Staff member " + id + " not found");
  }
  const json pin = args.pin;
  checkStaffPin(pin);
  db.run(
      "UPDATE staff SET pin_hash = ?2, failed_attempts = 0, locked_until = NULL, updated_at = ?3, "
      "version = version + 1 WHERE id = ?1",
      id, data::hashPin(pin.get<std::string>()), ctx.now());
  return *findStaff(db, ctx.orgId(), id);
}

}  // namespace vorn::areas::staff
