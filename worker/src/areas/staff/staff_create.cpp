/*
 * Adds a staff member and answers the row as findStaff reads it back. The owner's record is
 * ensured first and must carry a PIN; then the fields are checked, and only after that comes the
 * single INSERT, so a refused field leaves no new member row. Adding the first member also writes
 * the owner's id into the session.
 */
#include "areas/staff/permissions.hpp"
#include "data/pin_hash.hpp"
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

json staffCreate(Ctx& ctx, const StaffCreateArgs& args) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  const std::int64_t now = ctx.now();
  const std::string ownerId = ensureOwner(db, orgId, now);
  // Read before the INSERT: once the new row is in, staff mode no longer tells whether this was
  // the first member.
  const bool firstStaff = !staffModeOn(db, orgId);
  if (!db.get("SELECT 1 FROM staff WHERE id = ?1 AND pin_hash IS NOT NULL", ownerId)) {
    throw data::DomainError("staff.owner_pin_required", "The owner has no PIN yet");
  }
  const std::string name = checkedName(db, orgId, args.name, "");
  const auto email = checkedEmail(orNull(args.email));
  const auto phone = trimmedOrNull(orNull(args.phone));
  const std::string role = checkedRole(args.role);
  const auto inviteId = trimmedOrNull(orNull(args.inviteId));
  std::optional<std::string> pinHash;
  // With an invite, a PIN sent along is not looked at and pin_hash stays null; without one, the
  // PIN must pass the check before it is hashed.
  if (!inviteId) {
    const json pin = orNull(args.pin);
    checkStaffPin(pin);
    pinHash = data::hashPin(pin.get<std::string>());
  }
  const auto partnerId = trimmedOrNull(orNull(args.partnerId));
  if (partnerId) requireLinkablePartner(db, orgId, *partnerId);
  const std::vector<std::string> permissions =
      args.permissions ? sanitizePermissions(json(*args.permissions)) : roleDefaults(role);
  const std::string id = data::newId();
  db.run(
      "INSERT INTO staff (id, org_id, name, phone, email, role, permissions, pin_hash, "
      "invite_id, partner_id, permissions_version, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)",
      id, orgId, name, phone, email, role, json(permissions).dump(), pinHash, inviteId, partnerId,
      permissionsVersion(), now);
  // The first staff member turns staff mode on: the owner, who is adding them, keeps the
  // app in their own session.
  if (firstStaff) session(ctx).staffId = ownerId;
  return *findStaff(db, orgId, id);
}

}  // namespace vorn::areas::staff
