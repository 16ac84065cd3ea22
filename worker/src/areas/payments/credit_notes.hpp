// What the credit note operations share: the note a command names (checked to be an issued
// credit note of the shop), what is left of it, and the filter and sorts of the credit note
// list. A credit note's balance is its total less its standing allocations to invoices and its
// standing refunds. Runs on the data worker thread inside the operation's transaction.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::payments {

struct CreditNote {
  std::string id;
  std::optional<std::string> number;
  std::string partyId;
  std::string partyName;
  std::string issueDate;
  std::optional<std::string> sourceReturnId;  // none for a note made for the client directly
  data::Money total = 0;
};

// A text that may be missing, as JSON: the text or null.
inline nlohmann::json textOrNull(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json();
}

// The credit note `id` of the shop: "document.not_found" when missing or deleted,
// "credit.not_credit_note" for another type, "credit.not_issued" unless issued.
CreditNote issuedCreditNote(data::OperationContext& ctx, const std::string& id);

// Its total less what stands allocated and refunded.
data::Money creditBalance(data::OperationContext& ctx, const CreditNote& note);

// The list's filters as the page sends them.
struct CreditNoteFilters {
  std::string sort = "date";  // "date", "amount" or "client"
  std::string search;
  std::string partyId;
  std::string made = "all";  // "all", "client" or "return"
  std::string from;
  std::string to;
};

// The SELECT of the list: the issued credit notes the filters keep (`d`, its party `p`, its
// source return `r`) with `allocated`, `refunded` and the sort key `k`; `params` receives the
// values of its `?`, in order. Dates that are not ISO dates are ignored. With `keysOnly` it
// selects only `id`, `issue_date`, `created_at`, `total` and `k`: what orders and pages the
// list, cheap to sort, the sums left to be read for the rows kept.
std::string creditNoteSelect(data::OperationContext& ctx, const CreditNoteFilters& filters,
                             std::vector<nlohmann::json>& params, bool keysOnly = false);
// What a note `d` has allocated and refunded, as the columns `allocated` and `refunded`.
extern const char* const kCreditNoteSums;
// The sort key expression of the list's order (the date order has none: NULL).
std::string creditNoteSortKey(data::OperationContext& ctx, const CreditNoteFilters& filters);

}  // namespace vorn::areas::payments
