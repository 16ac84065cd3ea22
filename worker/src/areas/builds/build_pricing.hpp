// The price of a PC build: its parts' list amounts, their own discounts, one price for the
// whole build (typed, or the list less a build discount), and that price spread over the
// parts so that every invoice line made from the build carries a real rate and discount.
// Pure functions with no shared state; products are formed in 128 bits, so a quantity and a
// price whose product passes 64 bits is refused ("build.invalid_total"), never wrapped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "areas/documents/services.hpp"
#include "data/money.hpp"
#include "data/qty.hpp"

namespace vorn::areas::builds {

using data::Money;
using data::Quantity;

// The largest build price and part price a build takes.
inline constexpr Money kMaxBuildMoney = 9'999'999'999;

struct PricingPart {
  Quantity qty = 1000;
  Money unitPrice = 0;
  std::optional<documents::Discount> discount;
  std::vector<std::string> taxIds;
  std::vector<std::pair<std::string, documents::InputNumber>> taxRates;
};

struct PricingInput {
  std::vector<PricingPart> parts;
  std::optional<Money> manualTotal;
  std::optional<documents::Discount> buildDiscount;
  // The shop's taxes the parts name, with the rates the totals use.
  std::vector<documents::TotalsTax> taxes;
};

// One part as its invoice line carries it.
struct PricedLine {
  Money rate = 0;
  // The discount on the line, in minor units.
  Money discount = 0;
  // As the line sends it: the part's own discount when the spread left it as it was, else
  // an amount (none when 0).
  std::optional<documents::Discount> lineDiscount;
};

struct BuildPricing {
  Money listTotal = 0;
  Money discountTotal = 0;
  Money price = 0;
  bool manual = false;
  std::vector<PricedLine> lines;
  // What no line could carry: the document's adjustment.
  Money residual = 0;
  Money taxTotal = 0;
  Money invoiceTotal = 0;
  documents::DocumentTotals totals;
};

// Prices a build. Refuses "build.invalid_total", "build.no_parts",
// "document.discount_exceeds" and "document.invalid_amount".
BuildPricing priceBuildParts(const PricingInput& input);

// `total` over `weights` in proportion: each share rounded down, the missing units one each
// to the largest remainders, ties to the earlier entry. Nothing when either sum is 0.
std::vector<Money> largestRemainder(Money total, const std::vector<Money>& weights);

}  // namespace vorn::areas::builds
