#include "areas/staff/permissions.hpp"
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

namespace {

// A key of the patch as its checks read it: null when the patch clears it.
template <typename T>
json given(const std::optional<T>& value) {
  return value ? json(*value) : json();
}

}  // namespace

json staffUpdate(Ctx& ctx, const StaffUpdateArgs& args) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  const std::string& id = args.id;
  const data::Row row = requireStaff(db, orgId, id, "role, partner_id");
  const bool owner = row.get<std::string>(0) == "owner";
  // No patch: nothing but the stamp changes.
  const decltype(args.patch)::value_type none{};
  const auto& patch = args.patch ? *args.patch : none;

  if (patch.name) {
    db.run("UPDATE staff SET name = ?2 WHERE id = ?1", id, checkedName(db, orgId, given(*patch.name), id));
  }
  if (patch.phone) db.run("UPDATE staff SET phone = ?2 WHERE id = ?1", id, trimmedOrNull(given(*patch.phone)));
  if (patch.email) db.run("UPDATE staff SET email = ?2 WHERE id = ?1", id, checkedEmail(given(*patch.email)));
  if (!owner) {
    if (patch.role) db.run("UPDATE staff SET role = ?2 WHERE id = ?1", id, checkedRole(given(*patch.role)));
    if (patch.permissions) {
      db.run("UPDATE staff SET permissions = ?2, permissions_version = ?3 WHERE id = ?1", id,
             json(sanitizePermissions(given(*patch.permissions))).dump(), permissionsVersion());
    }
    if (patch.partnerId) {
      auto partnerId = trimmedOrNull(given(*patch.partnerId));
      // A partner archived since it was linked may stay linked.
      const bool unchanged = partnerId == row.get<std::optional<std::string>>(1);
      if (partnerId && !unchanged) requireLinkablePartner(db, orgId, *partnerId);
      db.run("UPDATE staff SET partner_id = ?2 WHERE id = ?1", id, partnerId);
    }
  }
  db.run("UPDATE staff SET updated_at = ?2, version = version + 1 WHERE id = ?1", id, ctx.now());
  return *findStaff(db, orgId, id);
}

}  // namespace vorn::areas::staff
