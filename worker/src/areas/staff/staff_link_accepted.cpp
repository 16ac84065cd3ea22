#include "areas/staff/operations.generated.hpp"
#include "areas/staff/services.hpp"
#include "areas/staff/permissions.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

namespace {

std::string folded(std::string_view email) {
  std::string out;
  const auto first = email.find_first_not_of(" \t\r\n");
  const auto last = email.find_last_not_of(" \t\r\n");
  if (first == std::string_view::npos) return out;
  for (char c : email.substr(first, last - first + 1))
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return out;
}

}  // namespace

// Brings the shop's staff rows in step with the team online: a member who accepted an
// invitation by e-mail takes over the placeholder made for it (a row that is not the owner's,
// with an open invitation and no member), or gets a row of its own. Members without an
// e-mail are left alone. The sync's reconciliation on the owner's PC calls it too, as the
// person using the app, so it asks for staff.manage itself.
std::int64_t linkTeamMembers(data::OperationContext& ctx, const std::vector<TeamMember>& members) {
  ctx.requirePermission("staff.manage");
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  const std::int64_t now = ctx.now();
  std::int64_t changed = 0;
  for (const auto& member : members) {
    if (!member.email) continue;
    const std::string email = folded(*member.email);
    if (email.empty()) continue;
    std::optional<std::string> placeholder;
    for (const auto& row :
         db.all("SELECT id, email FROM staff WHERE org_id = ?1 AND role <> 'owner' AND member_id "
                "IS NULL "
                "AND invite_id IS NOT NULL AND email IS NOT NULL ORDER BY created_at, id",
                orgId)) {
      if (folded(row.get<std::string>(1)) == email) {
        placeholder = row.get<std::string>(0);
        break;
      }
    }
    const bool linked =
        db.get("SELECT 1 FROM staff WHERE org_id = ?1 AND member_id = ?2", orgId, member.id)
            .has_value();
    if (linked) {
      // The member has its row already: the placeholder goes, unless something is on record
      // under it (then it stays for the owner to deal with).
      if (placeholder) {
        const bool inUse =
            db.get(
                  "SELECT 1 WHERE EXISTS (SELECT 1 FROM document WHERE created_by = ?1) "
                  "OR EXISTS (SELECT 1 FROM commission WHERE staff_id = ?1) "
                  "OR EXISTS (SELECT 1 FROM document_line WHERE staff_id = ?1)",
                  *placeholder)
                .has_value();
        if (!inUse) changed += db.run("DELETE FROM staff WHERE id = ?1", *placeholder).changes;
      }
    } else if (placeholder) {
      changed += db.run(
                       "UPDATE staff SET member_id = ?2, invite_id = NULL, updated_at = ?3, "
                       "version = version + 1 WHERE id = ?1",
                       *placeholder, member.id, now)
                     .changes;
    } else {
      std::string name;
      try {
        name = checkedName(db, orgId, json(member.name), "");
      } catch (const data::DomainError&) {
        continue;  // another active member has this name: the owner links it by hand
      }
      db.run(
          "INSERT INTO staff (id, org_id, name, email, role, permissions, member_id, active, "
          "permissions_version, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)",
          data::newId(), orgId, name, *member.email, member.role,
          json(sanitizePermissions(json(member.permissions))).dump(), member.id,
          member.status == "active" ? 1 : 0, permissionsVersion(), now);
      ++changed;
    }
  }
  return changed;
}

json staffLinkAccepted(Ctx& ctx, const StaffLinkAcceptedArgs& args) {
  std::vector<TeamMember> members;
  for (const auto& m : args.members) {
    members.push_back(TeamMember{m.id, m.name, m.email, m.role, m.permissions, m.status});
  }
  return {{"changed", linkTeamMembers(ctx, members)}};
}

}  // namespace vorn::areas::staff
