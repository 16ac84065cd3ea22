// The staff records as operations answer them, and the field rules shared by the staff
// commands. Worker thread only.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::staff {

// The columns staffView() reads, for "SELECT <kStaffColumns> FROM staff ...".
inline constexpr std::string_view kStaffColumns =
    "id, name, phone, email, role, permissions, permissions_version, active, pin_hash, "
    "locked_until, member_id, invite_id, partner_id";

// {id, name, phone, email, role, permissions (effective), active, hasPin, lockedUntil,
// memberId, inviteId, pending, partnerId}.
nlohmann::json staffView(const data::Row& row);

// The staff view of one member of the organization, or none.
std::optional<nlohmann::json> findStaff(data::Database& db, const std::string& orgId,
                                        const std::string& id);
// Every member's view, the owner first, then by name.
std::vector<nlohmann::json> listStaff(data::Database& db, const std::string& orgId);
// Sorts views: the owner first, then by name, then by id.
void sortStaff(std::vector<nlohmann::json>& views);

// Rules of the staff form, each refusing with its "staff.*" key.
std::string checkedName(data::Database& db, const std::string& orgId, const nlohmann::json& value,
                        const std::string& selfId);
std::optional<std::string> checkedEmail(const nlohmann::json& value);
std::optional<std::string> trimmedOrNull(const nlohmann::json& value);
void checkStaffPin(const nlohmann::json& pin);
// Refuses with "staff.duplicate_name" when another active member has this name.
void checkNameFree(data::Database& db, const std::string& orgId, std::string_view name,
                   const std::string& selfId);

// The row of one member of the organization with `columns` ("role, name", ...);
// "staff.not_found" when there is none.
data::Row requireStaff(data::Database& db, const std::string& orgId, const std::string& id,
                       std::string_view columns);
// A role a staff member can be given (every role but the owner's), else "staff.invalid_role".
std::string checkedRole(const nlohmann::json& value);
// Refuses with "partner.not_found" unless the partner belongs to the organization and is
// not archived.
void requireLinkablePartner(data::Database& db, const std::string& orgId,
                            const std::string& partnerId);

// A text argument the page may leave out, as the form rules above read it (absent: null).
inline nlohmann::json orNull(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json();
}

}  // namespace vorn::areas::staff
