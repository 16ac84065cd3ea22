/*
 * Turns staff rows into the JSON the pages see, and holds the checks that the staff commands
 * share. findStaff and listStaff read rows and pass them through staffView, so a member looks the
 * same in each answer. The check functions either return the cleaned value or throw a DomainError
 * whose code names the refusal. They write nothing, so commands call them before or while building
 * their UPDATE.
 */
#include "areas/staff/staff_view.hpp"

#include <algorithm>

#include "areas/staff/permissions.hpp"
#include "data/pin_hash.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

namespace {

constexpr std::size_t kNameMax = 60;

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts
// as one.
std::size_t codePoints(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

json nullable(const std::optional<std::string>& value) { return value ? json(*value) : json(); }

}  // namespace

// Reads columns by name, so the row must hold all of those used here; a row from requireStaff with
// a short column list will not do. The PIN hash itself is not given out, only whether there is
// one. A member is pending while an invite is set and no PIN is. lockedUntil is the stored time,
// which may already have passed.
json staffView(const data::Row& row) {
  const auto role = row.get<std::string>("role");
  const auto pinHash = row.get<std::optional<std::string>>("pin_hash");
  const auto inviteId = row.get<std::optional<std::string>>("invite_id");
  const auto lockedUntil = row.get<std::optional<std::int64_t>>("locked_until");
  return {
      {"id", row.get<std::string>("id")},
      {"name", row.get<std::string>("name")},
      {"phone", nullable(row.get<std::optional<std::string>>("phone"))},
      {"email", nullable(row.get<std::optional<std::string>>("email"))},
      {"role", role},
      {"permissions", effectivePermissions(role, row.get<std::string>("permissions"),
                                           row.get<std::optional<std::int64_t>>("permissions_version"))},
      {"active", row.get<bool>("active")},
      {"hasPin", pinHash.has_value()},
      {"lockedUntil", lockedUntil ? json(*lockedUntil) : json()},
      {"memberId", nullable(row.get<std::optional<std::string>>("member_id"))},
      {"inviteId", nullable(inviteId)},
      {"pending", inviteId.has_value() && !pinHash.has_value()},
      {"partnerId", nullable(row.get<std::optional<std::string>>("partner_id"))},
  };
}

// Finds inactive members too, so callers that need an active one must test "active" themselves.
std::optional<json> findStaff(data::Database& db, const std::string& orgId, const std::string& id) {
  auto row = db.get("SELECT " + std::string(kStaffColumns) +
                        " FROM staff WHERE id = ?1 AND org_id = ?2",
                    id, orgId);
  if (!row) return std::nullopt;
  return staffView(*row);
}

// Owners first, then by name, then by id, so that members with equal names keep the same order on
// every call.
void sortStaff(std::vector<json>& views) {
  std::stable_sort(views.begin(), views.end(), [](const json& a, const json& b) {
    const bool ownerA = a["role"] == "owner";
    const bool ownerB = b["role"] == "owner";
    if (ownerA != ownerB) return ownerA;
    int byName = data::compareNames(a["name"].get<std::string>(), b["name"].get<std::string>());
    if (byName != 0) return byName < 0;
    return a["id"].get<std::string>() < b["id"].get<std::string>();
  });
}

// Includes inactive members. Sorting happens here rather than in SQL because the order comes from
// compareNames.
std::vector<json> listStaff(data::Database& db, const std::string& orgId) {
  std::vector<json> views;
  for (const auto& row :
       db.all("SELECT " + std::string(kStaffColumns) + " FROM staff WHERE org_id = ?1", orgId)) {
    views.push_back(staffView(row));
  }
  sortStaff(views);
  return views;
}

// The columns text goes into the SQL as it stands, so pass a fixed list. Callers read the values
// by position: with "role, name", index 1 is the name.
data::Row requireStaff(data::Database& db, const std::string& orgId, const std::string& id,
                       std::string_view columns) {
  auto row = db.get("SELECT " + std::string(columns) + " FROM staff WHERE id = ?1 AND org_id = ?2",
                    id, orgId);
  if (!row) throw data::DomainError("staff.not_found", "Staff member " + id + " not found");
  return std::move(*row);
}

// "owner" is refused although it is a role, so nobody becomes an owner through this check. A value
// that is not text is treated as empty.
std::string checkedRole(const json& value) {
  const std::string role = value.is_string() ? value.get<std::string>() : "";
  if (!isRole(role) || role == "owner") {
    throw data::DomainError("staff.invalid_role", "Unknown staff role: " + role);
  }
  return role;
}

void requireLinkablePartner(data::Database& db, const std::string& orgId,
                            const std::string& partnerId) {
  if (!db.get("SELECT 1 FROM partner WHERE id = ?1 AND org_id = ?2 AND archived_at IS NULL",
              partnerId, orgId)) {
    throw data::DomainError("partner.not_found", "Partner " + partnerId + " not found");
  }
}

// Compares folded names among active members only. selfId is skipped, so a member can be saved
// again under the same name.
void checkNameFree(data::Database& db, const std::string& orgId, std::string_view name,
                   const std::string& selfId) {
  const std::string folded = data::foldName(name);
  for (const auto& row :
       db.all("SELECT id, name FROM staff WHERE org_id = ?1 AND active = 1", orgId)) {
    if (row.get<std::string>(0) == selfId) continue;
    if (data::foldName(row.get<std::string>(1)) == folded) {
      throw data::DomainError("staff.duplicate_name",
                              "Another active staff member is named " + std::string(name));
    }
  }
}

std::string checkedName(data::Database& db, const std::string& orgId, const json& value,
                        const std::string& selfId) {
  std::string name = value.is_string() ? data::trimText(value.get<std::string>()) : "";
  if (name.empty()) throw data::DomainError("staff.name_required", "A staff member needs a name");
  // Measured after trimming and in characters, not bytes: 60 pass, 61 are refused.
  if (codePoints(name) > kNameMax) {
    throw data::DomainError("staff.name_too_long", "The name is longer than 60 characters");
  }
  checkNameFree(db, orgId, name, selfId);
  return name;
}

// Anything that is not text, or is blank after trimming, becomes null; this is how a patch clears
// an optional field.
std::optional<std::string> trimmedOrNull(const json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = data::trimText(value.get<std::string>());
  if (text.empty()) return std::nullopt;
  return text;
}

// No e-mail is allowed and gives null. Otherwise it needs exactly one @ with text before it, and
// no spaces or control characters.
std::optional<std::string> checkedEmail(const json& value) {
  auto email = trimmedOrNull(value);
  if (!email) return std::nullopt;
  const std::string& e = *email;
  // Unsigned matters: with a signed char, UTF-8 bytes from 0x80 up would be negative and count as
  // blanks.
  const bool blank = std::any_of(e.begin(), e.end(), [](unsigned char c) { return c <= ' '; });
  const std::size_t at = e.find('@');
  bool ok = !blank && at != std::string::npos && at > 0 && e.find('@', at + 1) == std::string::npos;
  if (ok) {
    const std::string domain = e.substr(at + 1);
    const std::size_t dot = domain.find('.', 1);
    ok = dot != std::string::npos && dot + 1 < domain.size();
  }
  if (!ok) throw data::DomainError("staff.invalid_email", "Invalid email: " + e);
  return email;
}

// The PIN must come as text: the JSON number 1234 is refused, the string "1234" passes.
void checkStaffPin(const json& pin) {
  if (!pin.is_string() || !data::isPinText(pin.get<std::string>(), 4, 6)) {
    throw data::DomainError("staff.invalid_pin", "A staff PIN is 4 to 6 digits");
  }
}

}  // namespace vorn::areas::staff
