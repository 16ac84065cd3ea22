// The totals of a document: every amount stored on a document, its lines and its line
// taxes, computed from the lines, discounts, taxes, shipping and adjustment. Pure
// functions with no shared state, safe on any thread; the worker calls them when a draft
// is saved, a document is issued or edited, and for prices of builds, quotes and
// templates. The page runs an identical copy for its live totals; both run the cases of
// tests/vectors/document_totals.json.
//
// All amounts are minor units, quantities thousandths, rates basis points. Failures are
// DomainErrors ("document.*", "money.*"); the first one ends the computation.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "data/money.hpp"
#include "data/qty.hpp"

namespace vorn::areas::documents {

using data::Money;
using data::Quantity;

// A number as the page sent it: whole (and then `value` holds it) or not, with the text
// the page would print for it in a message.
struct InputNumber {
  bool whole = true;
  std::int64_t value = 0;
  double real = 0;
  std::string text = "0";

  static InputNumber of(std::int64_t value) {
    return {true, value, static_cast<double>(value), std::to_string(value)};
  }
  // Reads a JSON number; anything that is not a number fails with "document.invalid_input".
  static InputNumber fromJson(const nlohmann::json& value);
  nlohmann::json toJson() const;
};

enum class DiscountKind { kPercent, kAmount };

// A percent discount (`bp`, basis points) or an amount discount (`minor`, minor units).
struct Discount {
  DiscountKind kind = DiscountKind::kPercent;
  InputNumber value;
};

struct TotalsLine {
  InputNumber rate;
  InputNumber qty;
  std::vector<std::string> taxIds;
  // Per-line rate overrides: tax id to basis points.
  std::vector<std::pair<std::string, InputNumber>> taxRates;
  std::optional<Discount> discount;
};

struct TotalsTax {
  std::string id;
  std::int64_t rateBp = 0;
  bool inclusive = false;
  bool withholding = false;
};

struct TotalsInput {
  std::vector<TotalsLine> lines;
  std::vector<TotalsTax> taxes;
  bool itemLevel = false;  // discount level `item`; otherwise `overall`
  std::optional<Discount> overallDiscount;
  InputNumber shipping;
  InputNumber adjustment;
};

// A tax id with its amount, in the order the taxes were met.
using TaxAmounts = std::vector<std::pair<std::string, Money>>;

struct LineTotals {
  Money amount = 0;
  Money discount = 0;
  Money taxable = 0;
  Money tax = 0;
  Money net = 0;
  TaxAmounts taxByTax;
};

struct DocumentTotals {
  std::vector<LineTotals> lines;
  Money subtotal = 0;
  Money discountTotal = 0;
  Money taxableTotal = 0;
  TaxAmounts taxByTax;
  Money taxTotal = 0;
  Money inclusiveTaxTotal = 0;
  Money exclusiveTaxTotal = 0;
  Money withholdingTotal = 0;
  Money shipping = 0;
  Money adjustment = 0;
  Money total = 0;
};

DocumentTotals computeDocumentTotals(const TotalsInput& input);

// The discount on `base`: 0 without one, a percent of it, or an amount not above it.
Money lineDiscountAmount(const std::optional<Discount>& discount, Money base);

// Shares of `discount` over the line amounts by largest remainder; they sum to it.
std::vector<Money> spreadOverallDiscount(Money discount, std::span<const Money> amounts);

// The wire forms, as the page's copy takes and gives them.
std::optional<Discount> discountFromJson(const nlohmann::json& value);
nlohmann::json discountToJson(const std::optional<Discount>& discount);
TotalsInput totalsInputFromJson(const nlohmann::json& value);
nlohmann::json totalsToJson(const DocumentTotals& totals);

}  // namespace vorn::areas::documents
