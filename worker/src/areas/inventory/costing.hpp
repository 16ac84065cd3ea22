// Costing books and the replay of one product's stock movements. Pure functions over
// values: quantities in thousandths, costs in minor units per whole unit, every division
// through mulDiv. Failures are DomainErrors ("stock.invalid_qty", "stock.missing_cost",
// "money.*"). Safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "data/money.hpp"
#include "data/qty.hpp"

namespace vorn::areas::inventory {

enum class CostMethod { kAverage, kFifo };

// "average" or "fifo"; anything else reads as average, the shop's default.
CostMethod costMethodFromText(std::string_view text);
std::string_view costMethodText(CostMethod method);

struct ReplayMovement {
  data::Quantity qty = 0;                // signed, never 0
  std::optional<data::Money> unitCost;   // per whole unit; absent for most outs
  std::optional<std::size_t> returnOf;   // a sale return: the index of the sale it returns
};

// The product's position just after one movement, and what the movement changed.
struct ReplayStep {
  data::Quantity onHand = 0;
  data::Money avgCost = 0;
  data::Money value = 0;
  data::Money valueChange = 0;
  bool operator==(const ReplayStep&) const = default;
};

// Replays movements already in ledger order (date, then time written, then id) through
// the chosen book. Stock sold below 0 is costed at the cost of the stock-ins that later
// fill the gap, oldest shortfall first; a sale return comes back at the cost its sale
// recorded when the plain book cannot know it.
std::vector<ReplayStep> replay(const std::vector<ReplayMovement>& movements, CostMethod method);

// The guard of stock leaving the shop: `qty` must be a safe whole number of thousandths
// above 0 ("stock.invalid_qty"); without negative stock it may not exceed `onHand`
// ("stock.insufficient"). Issuing exactly what is on hand passes.
void checkStockIssue(data::Quantity onHand, data::Quantity qty, bool allowNegative);

}  // namespace vorn::areas::inventory
