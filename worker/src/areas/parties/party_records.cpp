/*
 * Reads a party or its figures from SQL and vets form input before a caller writes it; nothing
 * here changes the database. Reading goes through partyRow, which selects the columns and hands
 * the row to partyJson for renaming. Form input goes through checkedFields, which leans on the
 * small validators above it and answers column values. Whether the name is already taken is not
 * part of that check: requireFreeName has to be called separately.
 */
#include "areas/parties/party_records.hpp"

#include <cmath>
#include <stdexcept>

#include "areas/parties/party_figures.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {

// The refusal message in checkedFields spells out 500, so the two must change together.
constexpr std::size_t kLongTextLimit = 500;  // characters of the three free texts
constexpr int kPhoneDigitsAtLeast = 7;

// Keep in step with partyJson: it reads these names from a const object, where a missing key is
// undefined behaviour in nlohmann::json.
const char* const kRowColumns =
    "id, kind, name, tax_id, email, phone, address, contact_name, shipping_address, "
    "business_detail, category_id, opening_balance, credit_limit, archived_at, created_at, "
    "updated_at, version";

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", stored as C3 A9,
// counts as one character and not two.
std::size_t codePoints(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// A whole number within the safe range, written as an integer or as a float with no fraction.
std::optional<std::int64_t> safeInteger(const json& value) {
  if (value.is_number_integer()) {
    const std::int64_t v = value.get<std::int64_t>();
    if (v < -data::SAFE_MAX || v > data::SAFE_MAX) return std::nullopt;
    return v;
  }
  if (value.is_number_float()) {
    const double v = value.get<double>();
    // 250.0 passes and becomes 250, while 2.5, NaN and infinity are refused. The range test must
    // come before the cast, since casting a double that does not fit is undefined.
    if (!std::isfinite(v) || std::trunc(v) != v ||
        std::fabs(v) > static_cast<double>(data::SAFE_MAX)) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
  }
  return std::nullopt;
}

// A wrong type is the caller's fault and throws std::invalid_argument, unlike the DomainError for
// a value that fails a field's own rule.
json textOrNull(const json& value, const char* field) {
  if (value.is_null() || value.is_string()) return value;
  throw std::invalid_argument(std::string("party: ") + field + " is text or null");
}

bool validEmail(const std::string& email) {
  for (unsigned char c : email) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return false;
  }
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos)
    return false;
  const std::string domain = email.substr(at + 1);
  // At least one character, a dot, and at least one character after it.
  const auto dot = domain.find('.', 1);
  return dot != std::string::npos && dot + 1 < domain.size();
}

// Punctuation may stand anywhere and is not counted: "+1 (555) 123" has seven digits and passes,
// "555-123" has six and fails. Any other character, a letter or a dot included, refuses the whole
// number.
bool validPhone(const std::string& phone) {
  int digits = 0;
  for (char c : phone) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c != '+' && c != '-' && c != '(' && c != ')' && c != ' ') {
      return false;
    }
  }
  return digits >= kPhoneDigitsAtLeast;
}

}  // namespace

std::string checkedKind(const json& kind) {
  // A JSON value that is not a string differs from both words, so it is refused here and the get
  // below only meets strings.
  if (kind != "client" && kind != "supplier") {
    throw std::invalid_argument("party: kind is client or supplier");
  }
  return kind.get<std::string>();
}

// Every kind but "client" gives "purchase", so the kind must have been checked before.
const char* documentTypeOf(const std::string& kind) {
  return kind == "client" ? "invoice" : "purchase";
}

json partyJson(const json& raw) {
  return {{"id", raw["id"]},
          {"kind", raw["kind"]},
          {"name", raw["name"]},
          {"taxId", raw["tax_id"]},
          {"email", raw["email"]},
          {"phone", raw["phone"]},
          {"address", raw["address"]},
          {"contactName", raw["contact_name"]},
          {"shippingAddress", raw["shipping_address"]},
          {"businessDetail", raw["business_detail"]},
          {"categoryId", raw["category_id"]},
          {"openingBalance", raw["opening_balance"]},
          {"creditLimit", raw["credit_limit"]},
          {"archivedAt", raw["archived_at"]},
          {"createdAt", raw["created_at"]},
          {"updatedAt", raw["updated_at"]},
          {"version", raw["version"]}};
}

// An id of another organization reads as null. Archived parties and both kinds are returned, so
// callers that care must test for these themselves.
json partyRow(data::OperationContext& ctx, const std::string& id) {
  auto row = ctx.db().get(
      std::string("SELECT ") + kRowColumns + " FROM party WHERE id = ?1 AND org_id = ?2", id,
      ctx.orgId());
  if (!row) return nullptr;
  return partyJson(row->toJson());
}

// A field left out adds no column, so a change leaves its stored value alone. A missing name is
// therefore not refused here, only a blank one.
json checkedFields(data::OperationContext& ctx, const std::string& kind, const json& fields) {
  if (!fields.is_object()) throw std::invalid_argument("party: the fields are an object");
  json columns = json::object();
  if (auto it = fields.find("name"); it != fields.end()) {
    // Null and other non-text values become an empty name and get the same refusal as blanks.
    const std::string name =
        it->is_string() ? data::trimText(it->get<std::string>()) : std::string();
    if (name.empty()) throw data::DomainError("party.name_required", "a party needs a name");
    columns["name"] = name;
  }
  if (auto it = fields.find("email"); it != fields.end()) {
    const json email = textOrNull(*it, "email");
    // Empty text skips the check and is kept as empty text, not turned into null as the free texts
    // below are. The phone follows the same rule.
    if (email.is_string() && !email.get<std::string>().empty() && !validEmail(email)) {
      throw data::DomainError("party.invalid_email", "not an e-mail address", email);
    }
    columns["email"] = email;
  }
  if (auto it = fields.find("phone"); it != fields.end()) {
    const json phone = textOrNull(*it, "phone");
    if (phone.is_string() && !phone.get<std::string>().empty() && !validPhone(phone)) {
      throw data::DomainError("party.invalid_phone", "not a phone number", phone);
    }
    columns["phone"] = phone;
  }
  if (auto it = fields.find("creditLimit"); it != fields.end()) {
    const std::optional<std::int64_t> limit = safeInteger(*it);
    // A supplier's limit is checked too, before it is replaced by 0. Null is refused, unlike a
    // null opening balance.
    if (!limit || *limit < 0) {
      throw data::DomainError("party.invalid_credit_limit",
                              "a credit limit is a whole amount of 0 or more", *it);
    }
    // Suppliers have no credit limit.
    columns["credit_limit"] = kind == "client" ? *limit : 0;
  }
  for (const auto& [field, column] :
       {std::pair{"contactName", "contact_name"}, std::pair{"shippingAddress", "shipping_address"},
        std::pair{"businessDetail", "business_detail"}}) {
    auto it = fields.find(field);
    if (it == fields.end()) continue;
    const json given = textOrNull(*it, field);
    // Trimming comes before counting, so surrounding blanks do not use up the limit, and a text of
    // only blanks is stored as null.
    const std::string text =
        given.is_string() ? data::trimText(given.get<std::string>()) : std::string();
    if (codePoints(text) > kLongTextLimit) {
      throw data::DomainError("party.text_too_long",
                              std::string(field) + " is longer than 500 characters");
    }
    columns[column] = text.empty() ? json() : json(text);
  }
  for (const auto& [field, column] :
       {std::pair{"taxId", "tax_id"}, std::pair{"address", "address"}}) {
    if (auto it = fields.find(field); it != fields.end()) columns[column] = textOrNull(*it, field);
  }
  if (auto it = fields.find("openingBalance"); it != fields.end()) {
    if (it->is_null()) {
      columns["opening_balance"] = 0;
    } else {
      // Negative amounts are accepted, unlike for the credit limit.
      const std::optional<std::int64_t> amount = safeInteger(*it);
      if (!amount)
        throw data::DomainError("money.invalid", "an opening balance is a whole amount", *it);
      columns["opening_balance"] = *amount;
    }
  }
  if (auto it = fields.find("categoryId"); it != fields.end()) {
    const json category = textOrNull(*it, "categoryId");
    // Null clears the category. Matching on the kind as well keeps a client category from being
    // put on a supplier.
    if (category.is_string() &&
        !ctx.db().get("SELECT 1 FROM party_category WHERE id = ?1 AND org_id = ?2 AND kind = ?3",
                      category.get<std::string>(), ctx.orgId(), kind)) {
      throw data::DomainError("category.not_found", "no such category of this kind", category);
    }
    columns["category_id"] = category;
  }
  return columns;
}

// Both sides are folded, so names differing only in case collide. `exceptId` lets a party keep its
// own name when it is changed. Archived parties do not hold their names, so one that becomes
// active again can collide with a newer party.
void requireFreeName(data::OperationContext& ctx, const std::string& kind, const std::string& name,
                     const std::string& exceptId) {
  if (ctx.db().get("SELECT 1 FROM party WHERE org_id = ?1 AND kind = ?2 AND archived_at IS NULL "
                   "AND id <> ?3 AND fold_name(name) = ?4 LIMIT 1",
                   ctx.orgId(), kind, exceptId, data::foldName(name))) {
    throw data::DomainError("party.duplicate_name", "an active party of this kind has that name",
                            name);
  }
}

Figures figuresOf(data::OperationContext& ctx, const std::string& id) {
  auto row = ctx.db().get("SELECT balance, unpaid, documents FROM " +
                              partyFiguresFrom(ctx.db(), true) +
                              " f WHERE party_id = ?1 AND org_id = ?2",
                          id, ctx.orgId());
  if (!row) return {};
  // Filled by position: the third column, documents, becomes Figures::total, so the SELECT must
  // keep the order of the struct's fields.
  return {row->get<std::int64_t>(0), row->get<std::int64_t>(1), row->get<std::int64_t>(2)};
}

}  // namespace vorn::areas::parties
