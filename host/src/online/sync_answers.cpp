/*
 * Rebuilds each answer of the sync service as a new object that holds, at its top level, only the
 * fields named here. Every public function first requires an object, then reads its fields through
 * the shared helpers, which throw through bad() when a required field is missing or of the wrong
 * type; optional fields fall back to a default. The result is returned only at the end, so one bad
 * row or member rejects the whole answer.
 */
#include "online/sync_answers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "core/online_account.hpp"

namespace vorn::host::online {
namespace {

using nlohmann::json;

[[noreturn]] void bad() { throw ApiError("bad_answer"); }

const json& objectOf(const json& answer) {
  if (!answer.is_object()) bad();
  return answer;
}

// A sequence number or count: a finite number not below 0.
json count(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) bad();
  if (it->is_number_float() && (!std::isfinite(it->get<double>()) || it->get<double>() < 0)) bad();
  // Unsigned values count as integers here too, so one above 9223372036854775807 turns negative in
  // the conversion and is refused as well.
  if (it->is_number_integer() && it->get<std::int64_t>() < 0) bad();
  // The JSON value itself is returned, so integers stay integers; a fraction such as 1.5 passes.
  return *it;
}

std::string text(const json& object, const char* key, bool nonEmpty) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) bad();
  std::string value = it->get<std::string>();
  if (nonEmpty && value.empty()) bad();
  return value;
}

// The permission names a team member may hold; others are dropped.
constexpr std::array<std::string_view, 16> kPermissions{
    "sales.create",     "sales.edit",      "sales.void",         "payments.record",
    "purchases.manage", "expenses.manage", "clients.manage",     "products.manage",
    "inventory.manage", "reports.view",    "commission.viewAll", "commission.manage",
    "settings.manage",  "staff.manage",    "partners.manage",    "payroll.manage"};

// A picture of the sign-in provider's, over https only; anything else is no picture.
json providerPicture(const json& value) {
  if (!value.is_string()) return nullptr;
  const std::string& address = value.get_ref<const std::string&>();
  constexpr std::string_view kScheme = "https://";
  if (address.rfind(kScheme, 0) != 0) return nullptr;
  const std::string rest = address.substr(kScheme.size());
  const std::string host = rest.substr(0, rest.find_first_of("/?#"));
  constexpr std::string_view kProvider = ".googleusercontent.com";
  // User names and ports are refused. The length test demands something before the suffix and
  // keeps the subtraction below from wrapping; the suffix's leading dot keeps out a host like
  // "xgoogleusercontent.com".
  if (host.find_first_of("@:") != std::string::npos || host.size() <= kProvider.size() ||
      host.compare(host.size() - kProvider.size(), kProvider.size(), kProvider) != 0)
    return nullptr;
  return address;
}

json member(const json& m) {
  if (!m.is_object()) bad();
  const std::string role = text(m, "role", true);
  // An unknown role rejects the whole answer, whereas an unknown permission is merely dropped
  // below.
  if (role != "manager" && role != "cashier" && role != "accountant") bad();
  json permissions = json::array();
  if (auto it = m.find("permissions"); it != m.end() && it->is_array())
    for (const json& p : *it)
      if (p.is_string() && std::find(kPermissions.begin(), kPermissions.end(),
                                     p.get<std::string>()) != kPermissions.end())
        permissions.push_back(p);
  const json email = m.value("email", json());
  // Any status but "suspended" becomes "active", and linked is true only for a JSON true, not for
  // 1 or "true".
  return json{{"id", text(m, "id", true)},
              {"name", text(m, "name", true)},
              {"email", email.is_string() ? email : json()},
              {"role", role},
              {"permissions", std::move(permissions)},
              {"status", m.value("status", json()) == "suspended" ? "suspended" : "active"},
              {"linked", m.value("linked", json()) == true},
              {"picture", providerPicture(m.value("picture", json()))}};
}

}  // namespace

json registerAnswer(const json& answer) {
  const json& a = objectOf(answer);
  // A missing or null series becomes an empty text; any other type but text is an error.
  json series = a.value("series", json());
  if (!series.is_null() && !series.is_string()) bad();
  return json{{"shopId", text(a, "shopId", true)},
              {"series", series.is_string() ? series : json("")},
              {"head", count(a, "head")}};
}

json pushAnswer(const json& answer) {
  const json& a = objectOf(answer);
  return json{{"accepted", count(a, "accepted")}, {"seq", count(a, "seq")}};
}

json pullAnswer(const json& answer) {
  const json& a = objectOf(answer);
  auto rowsIt = a.find("rows");
  if (rowsIt == a.end() || !rowsIt->is_array()) bad();
  json rows = json::array();
  for (const json& row : *rowsIt) {
    if (!row.is_object()) bad();
    // The flag has no default, since taking a missing one as false would turn a deletion into a
    // live row.
    auto deleted = row.find("deleted");
    if (deleted == row.end() || !deleted->is_boolean()) bad();
    const json data = row.value("data", json());
    rows.push_back(json{{"tbl", text(row, "tbl", true)},
                        {"id", text(row, "id", true)},
                        {"data", data.is_object() ? data : json::object()},
                        {"deleted", *deleted},
                        {"seq", count(row, "seq")}});
  }
  return json{{"rows", std::move(rows)},
              {"next", count(a, "next")},
              {"more", a.value("more", json()) == true}};
}

json countsAnswer(const json& answer) {
  const json& a = objectOf(answer);
  auto countsIt = a.find("counts");
  if (countsIt == a.end() || !countsIt->is_object()) bad();
  json counts = json::object();
  // Entries that are not finite numbers are skipped instead of failing the answer; negative ones
  // pass, unlike in count().
  for (const auto& [table, value] : countsIt->items())
    if (value.is_number() && (!value.is_number_float() || std::isfinite(value.get<double>())))
      counts[table] = value;
  return json{{"counts", std::move(counts)}, {"head", count(a, "head")}};
}

json teamAnswer(const json& answer) {
  const json& a = objectOf(answer);
  auto membersIt = a.find("members");
  if (membersIt == a.end() || !membersIt->is_array()) bad();
  json members = json::array();
  for (const json& m : *membersIt) members.push_back(member(m));
  return json{{"members", std::move(members)}};
}

}  // namespace vorn::host::online
