/*
 * Answers what the current staff member may do, from the embedded permission list and the staff
 * table. The list is parsed once, and stored permissions are filtered against it: text is
 * sanitized, the role rule is applied, and requirePermission looks for the asked name in the
 * result. That check reads staff mode, then the session, then the staff row, so a changed role
 * counts from the next check. Of the SQL here, only the insert in ensureOwner writes.
 */
#include "areas/staff/permissions.hpp"

#include <algorithm>
#include <map>

#include "areas/staff/operations.generated.hpp"
#include "areas/staff/services.hpp"
#include "areas/staff/staff_session.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

std::string_view permissionsJson();  // the embedded permissions.json

namespace {

// `views` points into the strings of `names`, so `names` must stay unchanged once `views` is
// filled, and a copied Catalogue would still view the strings of the first one.
struct Catalogue {
  std::vector<std::string> names;
  std::vector<std::string_view> views;
  std::map<std::string, std::vector<std::string>, std::less<>> defaults;  // by role
  // Manager defaults introduced after the first permission lists were stored, with the
  // version that introduced them: a list stored under an older version gains them.
  std::vector<std::pair<std::string, int>> managerAdditions;
  int version = 0;
};

const Catalogue& catalogue() {
  // A local static is built once even when threads race here; if parsing throws, nothing is kept
  // and the next call tries again.
  static const Catalogue read = [] {
    const json file = json::parse(permissionsJson());
    Catalogue c;
    for (const json& permission : file.at("permissions")) c.names.push_back(permission.at("name"));
    // Taken after the last push_back, because growing `names` moves its strings and would leave
    // earlier views dangling.
    c.views.assign(c.names.begin(), c.names.end());
    for (const json& role : file.at("roles")) {
      const json& defaults = role.at("defaults");
      c.defaults[role.at("name")] = defaults == "all" ? c.names : defaults.get<std::vector<std::string>>();
    }
    for (const json& addition : file.at("managerAdditions")) {
      c.managerAdditions.emplace_back(addition.at("name"), addition.at("version"));
    }
    c.version = file.at("version");
    return c;
  }();
  return read;
}

}  // namespace

const std::vector<std::string_view>& permissionCatalogue() { return catalogue().views; }

int permissionsVersion() { return catalogue().version; }

bool isRole(std::string_view role) { return catalogue().defaults.contains(role); }

std::vector<std::string> roleDefaults(std::string_view role) {
  auto found = catalogue().defaults.find(role);
  if (found == catalogue().defaults.end()) return {};
  // In catalogue order, whatever order the file lists them in.
  return sanitizePermissions(json(found->second));
}

std::vector<std::string> sanitizePermissions(const json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  // Walking the catalogue instead of the list gives the order, drops unknown names and removes
  // repeats: with a catalogue of a, b, the list [b, a, a, x] becomes [a, b].
  for (std::string_view name : permissionCatalogue()) {
    bool present = std::any_of(list.begin(), list.end(), [&](const json& item) {
      return item.is_string() && item.get_ref<const std::string&>() == name;
    });
    if (present) out.emplace_back(name);
  }
  return out;
}

std::vector<std::string> sanitizePermissionsText(std::string_view stored) {
  // Malformed text gives a discarded value instead of an exception, so a damaged column means no
  // permissions.
  json parsed = json::parse(stored, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return {};
  return sanitizePermissions(parsed);
}

std::vector<std::string> effectivePermissions(std::string_view role, std::string_view stored,
                                              std::optional<std::int64_t> version) {
  // The stored list is ignored for an owner, which is why ensureOwner can store '[]'.
  if (role == "owner") return roleDefaults("owner");
  std::vector<std::string> list = sanitizePermissionsText(stored);
  if (role == "manager") {
    const std::int64_t v = version.value_or(0);
    json merged(list);
    for (const auto& [name, introduced] : catalogue().managerAdditions) {
      // A list stored at version 2 gains an addition introduced in 3 but not one from 2, so a
      // permission removed from a manager since then stays removed. A null version counts as 0.
      if (introduced > v) merged.push_back(name);
    }
    return sanitizePermissions(merged);
  }
  return list;
}

bool staffModeOn(data::Database& db, const std::string& orgId) {
  return db
      .get("SELECT 1 FROM staff WHERE org_id = ?1 AND active = 1 AND role <> 'owner' LIMIT 1",
           orgId)
      .has_value();
}

bool hasActiveOwner(data::Database& db, const std::string& orgId) {
  return db.get("SELECT 1 FROM staff WHERE org_id = ?1 AND active = 1 AND role = 'owner' LIMIT 1",
                orgId)
      .has_value();
}

std::string ensureOwner(data::Database& db, const std::string& orgId, std::int64_t now) {
  // There is no filter on `active`, so an inactive owner is found too and no second one is made;
  // ordering by id settles equal times.
  if (auto owner = db.get(
          "SELECT id FROM staff WHERE org_id = ?1 AND role = 'owner' ORDER BY created_at, id "
          "LIMIT 1",
          orgId)) {
    return owner->get<std::string>(0);
  }
  auto org = db.get("SELECT person_name FROM organization WHERE id = ?1", orgId);
  std::string name;
  if (org) name = std::string(data::trimSpace(org->get<std::optional<std::string>>(0).value_or("")));
  if (name.empty()) name = "Owner";
  std::string id = data::newId();
  // Columns not named here, `active` among them, take the table's defaults.
  db.run(
      "INSERT INTO staff (id, org_id, name, role, permissions, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, 'owner', '[]', ?4, ?4)",
      id, orgId, name, now);
  return id;
}

std::optional<std::string> currentStaffId(data::OperationContext& ctx) {
  if (!staffModeOn(ctx.db(), ctx.orgId())) return std::nullopt;
  return session(ctx).staffId;
}

void requirePermission(data::OperationContext& ctx, std::string_view permission) {
  data::Database& db = ctx.db();
  if (!staffModeOn(db, ctx.orgId())) return;
  const std::string denied = "Not allowed: " + std::string(permission);
  StaffSession& current = session(ctx);
  // A staff member's own PC never manages staff, whoever holds the session.
  if (current.facts && current.facts->ownPc && permission == "staff.manage") {
    throw data::DomainError("permission.denied", denied);
  }
  if (!current.staffId) throw data::DomainError("permission.denied", denied);
  // Read afresh on each check, so a member deactivated after signing in is refused although the
  // session still holds the id.
  auto row = db.get(
      "SELECT role, permissions, permissions_version FROM staff "
      "WHERE id = ?1 AND org_id = ?2 AND active = 1",
      *current.staffId, ctx.orgId());
  if (!row) throw data::DomainError("permission.denied", denied);
  const auto role = row->get<std::string>(0);
  if (role == "owner") return;
  auto held = effectivePermissions(role, row->get<std::string>(1),
                                   row->get<std::optional<std::int64_t>>(2));
  if (std::find(held.begin(), held.end(), permission) == held.end()) {
    throw data::DomainError("permission.denied", denied);
  }
}

// Follows the same staff mode rule as requirePermission, but answers false where that throws, also
// when nobody is signed in.
bool ownerActs(data::OperationContext& ctx) {
  data::Database& db = ctx.db();
  if (!staffModeOn(db, ctx.orgId())) return true;
  const std::optional<std::string>& id = session(ctx).staffId;
  return id && db.get("SELECT 1 FROM staff WHERE id = ?1 AND org_id = ?2 AND active = 1 AND role = 'owner'",
                      *id, ctx.orgId());
}

}  // namespace vorn::areas::staff

namespace vorn::areas::staff {

// Repeat calls return the same id without writing, since ensureOwner looks for a row first.
std::string ensureOwnerRecord(data::OperationContext& ctx) { return ensureOwner(ctx.db(), ctx.orgId(), ctx.now()); }

}  // namespace vorn::areas::staff
