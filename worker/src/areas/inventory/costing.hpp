// Costing books and the replay of one product's stock movements. Pure functions over
// values: quantities in thousandths, costs in minor units per whole unit, every division
// through mulDiv. Failures are DomainErrors ("stock.invalid_qty", "stock.missing_cost",
// "money.*"). Safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "data/money.hpp"
#include "data/qty.hpp"

namespace vorn::areas::inventory {

enum class CostMethod { kAverage, kFifo };

// "average" or "fifo"; anything else reads as average, the shop's default.
CostMethod costMethodFromText(std::string_view text);
std::string_view costMethodText(CostMethod method);

// A sale that lies before the point a replay continues from, returned by a movement
// replayed now. It created no shortfall (a sale that did is only returned in a replay
// that holds it), so none of it is open and nothing was returned against a shortfall.
struct EarlierSale {
  data::Quantity qty = 0;        // as written: negative
  data::Money valueChange = 0;   // as its cost row holds it
};

struct ReplayMovement {
  data::Quantity qty = 0;                // signed, never 0
  std::optional<data::Money> unitCost;   // per whole unit; absent for most outs
  std::optional<std::size_t> returnOf;   // a sale return: the index of the sale it returns
  std::optional<EarlierSale> returnOfEarlier = {};  // or the sale before the replay's start
};

// Where a replay starts: the book just after the movement before the first one replayed.
// A continuation starts where on hand is at least 0, so no shortfall is open. The FIFO
// book needs its open layers, oldest first, as {qty, cost}; the average book needs only
// the three figures. The default is an empty book: a replay from the first movement.
struct ReplayStart {
  data::Quantity onHand = 0;
  data::Money avgCost = 0;
  data::Money value = 0;
  std::vector<std::pair<data::Quantity, data::Money>> layers;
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
std::vector<ReplayStep> replay(const std::vector<ReplayMovement>& movements, CostMethod method,
                               const ReplayStart& start = {});

// The guard of stock leaving the shop: `qty` must be a safe whole number of thousandths
// above 0 ("stock.invalid_qty"); without negative stock it may not exceed `onHand`
// ("stock.insufficient"). Issuing exactly what is on hand passes.
void checkStockIssue(data::Quantity onHand, data::Quantity qty, bool allowNegative);

}  // namespace vorn::areas::inventory
