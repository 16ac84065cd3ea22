// What other areas use of the till: a sale checked out whole (created, issued and paid in
// the caller's transaction), for callers that write sales the till's way. Runs on the data
// worker thread; a refusal is a DomainError that the caller's rollback undoes whole.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "areas/documents/services.hpp"
#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::pos {

struct TillSale {
  documents::DraftInput draft;  // the page's document input: type, lines, discount, taxes, shipping
  bool paid = false;
  data::Money total = 0;  // the total the page showed
  std::string partyId;
  std::string issueDate;
  std::optional<data::Money> tendered;
};

struct CheckedOut {
  std::string id;
  std::string number;
};

// Creates the sale's draft, issues it through the one issue path and, when paid with a total
// above 0, records one receipt for the whole total dated the issue date. The total the page
// showed must be the one the issue prices ("document.total_changed"): nobody is charged a
// sum they did not see.
CheckedOut checkoutSale(data::OperationContext& ctx, const TillSale& sale);

}  // namespace vorn::areas::pos
