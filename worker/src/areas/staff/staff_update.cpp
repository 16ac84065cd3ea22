/*
 * Applies a patch to one staff member, one column group at a time, and returns the fresh view.
 * Only keys present in the patch are touched, so a missing key keeps the stored value while a null
 * phone, email or partnerId clears it.
 */
#include "areas/staff/permissions.hpp"
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

json staffUpdate(Ctx& ctx, const Args& args) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  // A missing or non-text id becomes empty text and is looked up like any other.
  const std::string id =
      args.is_object() && args.value("id", json()).is_string() ? args["id"].get<std::string>() : "";
  const data::Row row = requireStaff(db, orgId, id, "role, partner_id");
  const bool owner = row.get<std::string>(0) == "owner";
  const json patch = args.value("patch", json::object());
  if (!patch.is_object()) throw data::DomainError("staff.not_found", "No changes for " + id);

  if (patch.contains("name")) {
    db.run("UPDATE staff SET name = ?2 WHERE id = ?1", id, checkedName(db, orgId, patch["name"], id));
  }
  if (patch.contains("phone")) {
    db.run("UPDATE staff SET phone = ?2 WHERE id = ?1", id, trimmedOrNull(patch["phone"]));
  }
  if (patch.contains("email")) {
    db.run("UPDATE staff SET email = ?2 WHERE id = ?1", id, checkedEmail(patch["email"]));
  }
  // For an owner these three keys are skipped without an error.
  if (!owner) {
    if (patch.contains("role")) {
      db.run("UPDATE staff SET role = ?2 WHERE id = ?1", id, checkedRole(patch["role"]));
    }
    if (patch.contains("permissions")) {
      // The version is stored with the list because effectivePermissions needs both to read it.
      db.run("UPDATE staff SET permissions = ?2, permissions_version = ?3 WHERE id = ?1", id,
             json(sanitizePermissions(patch["permissions"])).dump(), permissionsVersion());
    }
    if (patch.contains("partnerId")) {
      auto partnerId = trimmedOrNull(patch["partnerId"]);
      // A partner archived since it was linked may stay linked.
      const bool unchanged = partnerId == row.get<std::optional<std::string>>(1);
      // If p1 is linked and since archived, sending p1 again passes; sending another archived
      // partner fails with partner.not_found.
      if (partnerId && !unchanged) requireLinkablePartner(db, orgId, *partnerId);
      db.run("UPDATE staff SET partner_id = ?2 WHERE id = ?1", id, partnerId);
    }
  }
  // Runs once per command, however many keys were given, even for an empty patch.
  db.run("UPDATE staff SET updated_at = ?2, version = version + 1 WHERE id = ?1", id, ctx.now());
  return *findStaff(db, orgId, id);
}

}  // namespace vorn::areas::staff
