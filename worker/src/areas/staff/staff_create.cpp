#include "areas/staff/permissions.hpp"
#include "data/pin_hash.hpp"
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

json staffCreate(Ctx& ctx, const Args& args) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  const std::int64_t now = ctx.now();
  const std::string ownerId = ensureOwner(db, orgId, now);
  const bool firstStaff = !staffModeOn(db, orgId);
  if (!db.get("SELECT 1 FROM staff WHERE id = ?1 AND pin_hash IS NOT NULL", ownerId)) {
    throw data::DomainError("staff.owner_pin_required", "The owner has no PIN yet");
  }
  const std::string name = checkedName(db, orgId, args.value("name", json()), "");
  const auto email = checkedEmail(args.value("email", json()));
  const auto phone = trimmedOrNull(args.value("phone", json()));
  const std::string role = checkedRole(args.value("role", json()));
  const auto inviteId = trimmedOrNull(args.value("inviteId", json()));
  std::optional<std::string> pinHash;
  if (!inviteId) {
    const json pin = args.value("pin", json());
    checkStaffPin(pin);
    pinHash = data::hashPin(pin.get<std::string>());
  }
  const auto partnerId = trimmedOrNull(args.value("partnerId", json()));
  if (partnerId) requireLinkablePartner(db, orgId, *partnerId);
  const json given = args.value("permissions", json());
  const std::vector<std::string> permissions =
      given.is_array() ? sanitizePermissions(given) : roleDefaults(role);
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
