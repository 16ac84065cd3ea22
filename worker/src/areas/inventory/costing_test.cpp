#include "areas/inventory/costing.hpp"

#include <gtest/gtest.h>

#include "data/domain_error.hpp"

namespace vorn::areas::inventory {
namespace {

// Quantities in whole units for readability; the replay takes thousandths.
ReplayMovement in(std::int64_t units, std::int64_t cost) { return {units * 1000, cost, {}}; }
ReplayMovement out(std::int64_t units) { return {-units * 1000, std::nullopt, {}}; }
ReplayMovement returnOf(std::int64_t units, std::size_t sale, std::int64_t cost) {
  return {units * 1000, cost, sale};
}

struct ReplayCase {
  const char* id;
  CostMethod method;
  std::vector<ReplayMovement> movements;
  std::vector<ReplayStep> expected;  // {onHand, avgCost, value, valueChange}
};

TEST(Replay, CostsEveryMovement) {
  const std::vector<ReplayCase> cases = {
      {"average-two-ins-one-out",
       CostMethod::kAverage,
       {in(10, 100), in(10, 200), out(5)},
       {{10000, 100, 1000, 1000}, {20000, 150, 3000, 2000}, {15000, 150, 2250, -750}}},
      {"fifo-two-ins-one-out",
       CostMethod::kFifo,
       {in(10, 100), in(10, 200), out(15)},
       {{10000, 100, 1000, 1000}, {20000, 150, 3000, 2000}, {5000, 200, 1000, -2000}}},
      // Sold below 0, then bought: the sale takes the cost of the stock that filled it.
      {"average-sale-before-purchase",
       CostMethod::kAverage,
       {out(5), in(10, 120)},
       {{-5000, 0, 0, -600}, {5000, 120, 600, 1200}}},
      {"fifo-sale-before-purchase",
       CostMethod::kFifo,
       {out(5), in(10, 120)},
       {{-5000, 0, 0, -600}, {5000, 120, 600, 1200}}},
      // The full return of a short sale cancels the shortfall and costs nothing.
      {"return-of-short-sale",
       CostMethod::kAverage,
       {out(5), returnOf(5, 0, 0)},
       {{-5000, 0, 0, 0}, {0, 0, 0, 0}}},
      // At 0 on hand a return comes back at the cost its sale recorded, not the given one.
      {"return-at-zero-takes-sale-cost",
       CostMethod::kAverage,
       {in(4, 250), out(4), returnOf(2, 1, 999)},
       {{4000, 250, 1000, 1000}, {0, 250, 0, -1000}, {2000, 250, 500, 500}}},
      {"fifo-layers-dropped-at-zero",
       CostMethod::kFifo,
       {in(2, 100), out(3), in(5, 300)},
       {{2000, 100, 200, 200}, {-1000, 0, 0, -500}, {4000, 300, 1200, 1500}}},
      // Thousandths: 0.5 at 333 is 166.5, rounded half away from nought.
      {"average-fraction-rounds", CostMethod::kAverage, {{500, 333, {}}}, {{500, 333, 167, 167}}},
  };
  for (const ReplayCase& c : cases) {
    EXPECT_EQ(replay(c.movements, c.method), c.expected) << c.id;
  }
}

TEST(Replay, RefusesBadMovements) {
  const std::vector<std::pair<const char*, std::vector<ReplayMovement>>> cases = {
      {"stock.invalid_qty", {in(1, 10), {0, std::nullopt, {}}}},
      {"stock.invalid_qty", {{9007199254740992, 1, {}}}},
      {"stock.missing_cost", {out(1), {1000, std::nullopt, {}}}},
  };
  for (const auto& [key, movements] : cases) {
    try {
      replay(movements, CostMethod::kAverage);
      ADD_FAILURE() << key << " was not raised";
    } catch (const data::DomainError& error) {
      EXPECT_EQ(error.code(), key);
    }
  }
}

TEST(IssueCheck, GuardsStockLeaving) {
  struct Case {
    const char* id;
    std::int64_t onHand, qty;
    bool negative;
    const char* key;
  } cases[] = {
      {"exactly-on-hand", 5000, 5000, false, ""},
      {"one-thousandth-more", 5000, 5001, false, "stock.insufficient"},
      {"more-with-negative-allowed", 5000, 5001, true, ""},
      {"zero", 5000, 0, false, "stock.invalid_qty"},
      {"negative", 5000, -1, true, "stock.invalid_qty"},
      {"unsafe", 5000, 9007199254740992, true, "stock.invalid_qty"},
  };
  for (const Case& c : cases) {
    std::string key;
    try {
      checkStockIssue(c.onHand, c.qty, c.negative);
    } catch (const data::DomainError& error) {
      key = error.code();
    }
    EXPECT_EQ(key, c.key) << c.id;
  }
}

}  // namespace
}  // namespace vorn::areas::inventory
