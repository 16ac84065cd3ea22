/*
 * Replays one product's stock movements and answers, for each, the position after it and the
 * change in stock value. replay chooses the average or the FIFO book, and replayWith feeds it
 * movement by movement while tracking sales that went below 0. Later stock-ins settle those
 * shortfalls by shifting value between steps, so a step's valueChange is final only when the loop
 * ends. checkStockIssue stands apart and keeps no state.
 */
#include "areas/inventory/costing.hpp"

#include <algorithm>
#include <deque>
#include <map>

#include "data/domain_error.hpp"

namespace vorn::areas::inventory {

using data::DomainError;
using data::Money;
using data::mulDiv;
using data::Quantity;

namespace {

constexpr std::int64_t kCostQtyMax = 9007199254740991;  // 2^53 - 1

bool safeNonZero(Quantity qty) { return qty != 0 && qty >= -kCostQtyMax && qty <= kCostQtyMax; }

struct BookState {
  Quantity onHand = 0;
  Money avgCost = 0;
  Money value = 0;
};

class AverageBook {
 public:
  explicit AverageBook(const ReplayStart& start)
      : state_{start.onHand, start.avgCost, start.value} {}
  BookState move(Quantity q, Money c) {
    if (q > 0) {
      if (state_.onHand <= 0) {
        // Stock-in first fills the gap, and only what rises above 0 has value: -2000 plus 5000 at
        // 100 leaves 3000 worth 300.
        state_.onHand += q;
        state_.value = state_.onHand > 0 ? mulDiv(state_.onHand, c, 1000) : 0;
        state_.avgCost = c;
      } else {
        // Value and quantity are both updated before the division: 2000 worth 200 plus 1000 at 130
        // gives 330 over 3000, an average of 110.
        state_.value += mulDiv(q, c, 1000);
        state_.onHand += q;
        state_.avgCost = mulDiv(state_.value, 1000, state_.onHand);
      }
    } else {
      state_.value -= mulDiv(-q, state_.avgCost, 1000);
      state_.onHand += q;
      // Drops any rounding remainder at 0 but keeps avgCost.
      if (state_.onHand <= 0) state_.value = 0;
    }
    data::assertMoney(state_.value);
    return state_;
  }
  Quantity onHand() const { return state_.onHand; }

 private:
  BookState state_;
};

// The open layers with a running total of their value, so a movement costs the layers it
// touches and not every open one.
class FifoBook {
 public:
  // The value is rebuilt from the layers and start.value is not read here, so the two must agree:
  // replayWith measures the first change from start.value.
  explicit FifoBook(const ReplayStart& start) : onHand_(start.onHand) {
    for (const auto& [qty, cost] : start.layers) add({qty, cost});
  }
  BookState move(Quantity q, Money c) {
    if (q > 0) {
      if (onHand_ <= 0) {
        clear();
        if (onHand_ + q > 0) add({onHand_ + q, c});
      } else {
        add({q, c});
      }
      onHand_ += q;
    } else {
      Quantity take = -q;
      while (take > 0 && !layers_.empty()) {
        Layer& oldest = layers_.front();
        const Quantity used = std::min(take, oldest.qty);
        // The layer's whole worth comes off and the rest is added back, so the total stays the sum
        // of the rounded layer worths without drift.
        value_ -= worth(oldest);
        oldest.qty -= used;
        take -= used;
        if (oldest.qty == 0) {
          layers_.pop_front();
        } else {
          value_ += worth(oldest);
        }
      }
      onHand_ += q;
      if (onHand_ <= 0) clear();
    }
    BookState state;
    state.onHand = onHand_;
    state.value = value_;
    data::assertMoney(state.value);
    state.avgCost = onHand_ > 0 ? mulDiv(state.value, 1000, onHand_) : 0;
    return state;
  }
  Quantity onHand() const { return onHand_; }

 private:
  struct Layer {
    Quantity qty;
    Money cost;
  };
  static Money worth(const Layer& layer) { return mulDiv(layer.qty, layer.cost, 1000); }
  void add(Layer layer) {
    value_ += worth(layer);
    layers_.push_back(layer);
  }
  void clear() {
    layers_.clear();
    value_ = 0;
  }
  std::deque<Layer> layers_;
  Quantity onHand_ = 0;
  Money value_ = 0;
};

template <class Book>
std::vector<ReplayStep> replayWith(const std::vector<ReplayMovement>& movements,
                                   const ReplayStart& start) {
  Book book(start);
  Money valueBefore = start.value;
  std::vector<ReplayStep> steps;
  steps.reserve(movements.size());
  // Open shortfalls in the order they arose (steps), with what is still open of each.
  std::deque<std::size_t> queue;
  std::map<std::size_t, Quantity> open;
  std::map<std::size_t, Quantity> created;   // the shortfall each out created
  std::map<std::size_t, Quantity> returned;  // quantity returned against each sale

  for (std::size_t i = 0; i < movements.size(); ++i) {
    const ReplayMovement& m = movements[i];
    const Quantity q = m.qty;
    if (!safeNonZero(q)) {
      throw DomainError("stock.invalid_qty", "a movement quantity must be a whole number of "
                        "thousandths other than 0", q);
    }
    std::optional<Money> c = m.unitCost;
    Quantity u = 0;
    const Quantity onHandBefore = book.onHand();

    // A sale index that is not before this movement is ignored, and the return counts as an
    // ordinary stock-in.
    if (q > 0 && m.returnOf && *m.returnOf < i) {
      const std::size_t d = *m.returnOf;
      auto shortfall = open.find(d);
      if (shortfall != open.end() && shortfall->second > 0) {
        // u is the part that cancels the sale's own open shortfall, which had not been costed yet.
        u = std::min(q, shortfall->second);
        shortfall->second -= u;
        if (shortfall->second == 0) open.erase(shortfall);
        returned[d] += u;
      }
      const bool saleRanShort = created.contains(d);
      if (q > u && (saleRanShort || onHandBefore <= 0)) {
        // The remaining return takes the sale's cost per unit: 5000 sold, 2000 returned against
        // the shortfall and a value change of -300 give 300 * 1000 / 3000 = 100.
        const Quantity rest = -movements[d].qty - returned[d];
        if (rest > 0) c = std::max<Money>(0, mulDiv(-steps[d].valueChange, 1000, rest));
      }
    } else if (q > 0 && m.returnOfEarlier && onHandBefore <= 0) {
      const Quantity rest = -m.returnOfEarlier->qty;
      if (rest > 0) c = std::max<Money>(0, mulDiv(-m.returnOfEarlier->valueChange, 1000, rest));
    }
    if (q > 0 && !c) {
      throw DomainError("stock.missing_cost", "a stock-in has no unit cost", static_cast<int>(i));
    }

    const BookState after = book.move(q, c.value_or(0));
    steps.push_back({after.onHand, after.avgCost, after.value, after.value - valueBefore});
    valueBefore = after.value;

    if (q < 0) {
      // Counts only this sale's share: 5000 sold ending at -2000 is short 2000, while 1000 sold
      // ending at -3000 is short 1000.
      const Quantity shortfall = std::min(-q, -after.onHand);
      if (shortfall > 0) {
        queue.push_back(i);
        open[i] = shortfall;
        created[i] = shortfall;
      }
      continue;
    }
    // The part that fills older gaps: from -4000, a return of 6000 with u 1000 leaves min(5000,
    // 3000) = 3000. With stock above 0 it is negative and the loop is skipped.
    Quantity p = std::min(q - u, -(onHandBefore + u));
    while (p > 0 && !queue.empty()) {
      const std::size_t out = queue.front();
      auto shortfall = open.find(out);
      if (shortfall == open.end()) {  // settled by a return meanwhile
        queue.pop_front();
        continue;
      }
      const Quantity t = std::min(p, shortfall->second);
      const Money amount = mulDiv(t, c.value_or(0), 1000);
      // Moves cost from the stock-in to the sale without changing their sum. When 5000 at 100
      // fills 2000, the book rose by 300; the stock-in becomes 500 and the sale drops by 200.
      steps[out].valueChange -= amount;
      steps[i].valueChange += amount;
      shortfall->second -= t;
      if (shortfall->second == 0) {
        open.erase(shortfall);
        queue.pop_front();
      }
      p -= t;
    }
  }
  return steps;
}

}  // namespace

CostMethod costMethodFromText(std::string_view text) {
  return text == "fifo" ? CostMethod::kFifo : CostMethod::kAverage;
}

std::string_view costMethodText(CostMethod method) {
  return method == CostMethod::kFifo ? "fifo" : "average";
}

std::vector<ReplayStep> replay(const std::vector<ReplayMovement>& movements, CostMethod method,
                               const ReplayStart& start) {
  return method == CostMethod::kFifo ? replayWith<FifoBook>(movements, start)
                                     : replayWith<AverageBook>(movements, start);
}

void checkStockIssue(Quantity onHand, Quantity qty, bool allowNegative) {
  if (qty <= 0 || qty > kCostQtyMax) {
    throw DomainError("stock.invalid_qty", "Quantity to issue must be greater than 0", qty);
  }
  // allowNegative lifts only this comparison; the range check above still applies.
  if (!allowNegative && qty > onHand) {
    throw DomainError("stock.insufficient", "Not enough stock on hand",
                      {{"onHand", onHand}, {"qty", qty}});
  }
}

}  // namespace vorn::areas::inventory
