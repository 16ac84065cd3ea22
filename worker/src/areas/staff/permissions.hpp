// Staff permissions: the catalogue of the 16 permission names and the roles with their
// defaults (both read from permissions.json, the file the staff pages show), the
// effective-permission rule, staff mode, the owner row and the shop's access rule, which
// every operation naming a permission passes before it runs (the worker calls it through
// data::Access). Runs on the data worker thread, on the database of the context it is given;
// the catalogue is read once and is safe on any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::staff {

// The 16 permission names, in catalogue order (also the order of every stored list).
const std::vector<std::string_view>& permissionCatalogue();
bool isRole(std::string_view role);
// The role's default permissions (owner: the whole catalogue).
std::vector<std::string> roleDefaults(std::string_view role);

// The version of the manager defaults that every write stores.
int permissionsVersion();

// A stored list as read: anything but an array is empty; catalogue names only, in
// catalogue order, without repeats. `stored` is the JSON text of the column.
std::vector<std::string> sanitizePermissions(const nlohmann::json& list);
std::vector<std::string> sanitizePermissionsText(std::string_view stored);
std::vector<std::string> effectivePermissions(std::string_view role, std::string_view stored,
                                              std::optional<std::int64_t> version);

// On while the organization has an active staff row whose role is not the owner's.
bool staffModeOn(data::Database& db, const std::string& orgId);
bool hasActiveOwner(data::Database& db, const std::string& orgId);
// The owner row's id, creating it (named after the organization's person, else "Owner")
// when the organization has none.
std::string ensureOwner(data::Database& db, const std::string& orgId, std::int64_t now);

// The staff member of the open session when staff mode is on, else none; `created_by` and
// `by` columns take it.
std::optional<std::string> currentStaffId(data::OperationContext& ctx);

// Passes with staff mode off; otherwise the session's staff member must be an active
// member of this organization holding `permission` (never `staff.manage` on a staff
// member's own PC); else "permission.denied" ("Not allowed: " and the permission).
void requirePermission(data::OperationContext& ctx, std::string_view permission);

}  // namespace vorn::areas::staff
