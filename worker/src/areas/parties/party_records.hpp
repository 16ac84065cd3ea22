// The party record inside the parties area: reading a row as the pages see it, checking the
// fields a form sends, the active-name rule, and the balance figures every list shows.
// Runs on the data worker thread, inside the caller's transaction when it writes.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::parties {

// "client" or "supplier"; anything else is a fault of the caller (std::invalid_argument).
std::string checkedKind(const nlohmann::json& kind);

// A party row as read from SQL (snake_case columns) in the pages' names (camelCase).
nlohmann::json partyJson(const nlohmann::json& raw);

// The party row in the pages' names (camelCase), or null when the organization has no such id.
nlohmann::json partyRow(data::OperationContext& ctx, const std::string& id);

// Checks and normalises the fields given in `fields` (each only when present) for a party of
// `kind`, answering the column values to write, keyed by column name. Refusals are the
// "party.*" keys, "money.invalid" for an opening balance that is not a whole amount and
// "category.not_found" for a category that is not one of the organization's of that kind.
nlohmann::json checkedFields(data::OperationContext& ctx, const std::string& kind,
                             const nlohmann::json& fields);

// The fields a create or a change gives (PartyFields, or partyCreate's arguments) as the JSON
// object checkedFields reads: a field left out stays out, a null one is null.
template <class Given>
nlohmann::json givenFields(const Given& given) {
  nlohmann::json out = nlohmann::json::object();
  const auto put = [&out](const char* key, const auto& field) {
    if (field) out[key] = *field ? nlohmann::json(**field) : nlohmann::json();
  };
  put("name", given.name);
  put("taxId", given.taxId);
  put("email", given.email);
  put("phone", given.phone);
  put("address", given.address);
  put("contactName", given.contactName);
  put("shippingAddress", given.shippingAddress);
  put("businessDetail", given.businessDetail);
  put("categoryId", given.categoryId);
  put("openingBalance", given.openingBalance);
  if (given.creditLimit) out["creditLimit"] = *given.creditLimit;
  return out;
}

// Refuses with "party.duplicate_name" when an active party of the kind other than `exceptId`
// has `name` under the worker's name rule (trimmed, case folded).
void requireFreeName(data::OperationContext& ctx, const std::string& kind, const std::string& name,
                     const std::string& exceptId);

// Balance figures: issued invoices (clients) or purchases (suppliers) and unattached receipts.
struct Figures {
  data::Money balance = 0;
  std::int64_t unpaid = 0;
  std::int64_t total = 0;
};

// The figures of one party (zeros and its opening balance when archived), from the
// maintained figures (party_figures.hpp).
Figures figuresOf(data::OperationContext& ctx, const std::string& id);

// "invoice" for clients, "purchase" for suppliers.
const char* documentTypeOf(const std::string& kind);

}  // namespace vorn::areas::parties
