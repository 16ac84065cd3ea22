// priceBuildParts: one price for a build spread over its parts.
#include "areas/builds/build_pricing.hpp"

#include <algorithm>
#include <numeric>

#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::builds {

namespace {

// Works out one price for a build and spreads it over the parts. priceBuildParts adds up list
// amounts and own discounts, settles the price, and then fills the lines by one of three routes:
// more discount, one part carrying all, or raised rates. largestRemainder makes the proportional
// splits, so that no minor unit is lost. What the lines cannot carry becomes the residual, which
// must be known before computeDocumentTotals adds it as the adjustment and works out taxes.
__extension__ typedef __int128 i128;

using data::DomainError;

[[noreturn]] void invalidTotal() { throw DomainError("build.invalid_total", "Enter a valid build total."); }

// a × b ÷ c for values that are not negative, formed in 128 bits and rounded half up (which is
// half away from nought here); a result past the safe range is no build total.
Money exactShare(std::int64_t a, std::int64_t b, std::int64_t c) {
  const i128 product = static_cast<i128>(a) * static_cast<i128>(b);
  // Adding half the divisor first rounds up from the half: 1500 × 333 is 499500, plus 500 is
  // 500000, which gives 500. The limit is checked before narrowing to 64 bits, where a large
  // result would be cut.
  const i128 result = (product + c / 2) / c;
  if (result > data::SAFE_MAX) invalidTotal();
  return static_cast<Money>(result);
}

// Compares by subtraction, since the sum itself could overflow; this relies on both amounts being
// 0 or more.
Money checkedSum(Money a, Money b) {
  if (a > data::SAFE_MAX - b) invalidTotal();
  return a + b;
}

// A part's own discount on its list amount.
Money ownDiscount(const std::optional<documents::Discount>& discount, Money listAmount) {
  if (!discount) return 0;
  const documents::InputNumber& value = discount->value;
  if (discount->kind == documents::DiscountKind::kPercent) {
    // Hundredths of a percent, so 10000 is the whole amount. A fraction or a negative percentage
    // is refused with the same error as one too large.
    if (!value.whole || value.value < 0 || value.value > 10000) {
      throw DomainError("document.discount_exceeds", "The discount cannot be more than the amount it applies to.");
    }
    return exactShare(listAmount, value.value, 10000);
  }
  if (!value.whole || value.value < 0) {
    throw DomainError("document.invalid_amount", "Enter a whole amount that is not negative.");
  }
  // A discount equal to the list amount is allowed and brings the part's net to 0.
  if (value.value > listAmount) {
    throw DomainError("document.discount_exceeds", "The discount cannot be more than the amount it applies to.");
  }
  return value.value;
}

documents::Discount amountDiscount(Money minor) {
  return {documents::DiscountKind::kAmount, documents::InputNumber::of(minor)};
}

}  // namespace

// Expects a total and weights that are not negative. For 10 over {1, 1, 1}, each share is 3 with
// remainder 1, so 9 are given and the missing unit makes the first share 4.
std::vector<Money> largestRemainder(Money total, const std::vector<Money>& weights) {
  std::vector<Money> shares(weights.size(), 0);
  i128 sum = 0;
  for (Money w : weights) sum += w;
  // Also keeps the divisions below from dividing by 0.
  if (total == 0 || sum == 0) return shares;
  std::vector<i128> remainders(weights.size(), 0);
  i128 given = 0;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    const i128 product = static_cast<i128>(total) * weights[i];
    shares[i] = static_cast<Money>(product / sum);
    remainders[i] = product % sum;
    given += shares[i];
  }
  std::vector<std::size_t> order(weights.size());
  std::iota(order.begin(), order.end(), 0);
  // The sort must be stable: that is what gives ties to the earlier entry.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
  // The index stays in range because fewer units are missing than there are entries with a
  // remainder. An entry of weight 0 has none and so never receives a unit.
  for (i128 missing = total - given, k = 0; missing > 0; --missing, ++k) ++shares[order[static_cast<std::size_t>(k)]];
  return shares;
}

BuildPricing priceBuildParts(const PricingInput& input) {
  BuildPricing out;
  const std::size_t n = input.parts.size();
  std::vector<Money> listAmounts(n), ownDiscounts(n), nets(n);
  Money partDiscounts = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const PricingPart& part = input.parts[i];
    // The markup route divides by the quantity, so 0 must not get past here; exactShare needs
    // values that are not negative.
    if (part.qty <= 0 || part.unitPrice < 0) invalidTotal();
    listAmounts[i] = exactShare(part.qty, part.unitPrice, 1000);
    out.listTotal = checkedSum(out.listTotal, listAmounts[i]);
  }
  if (out.listTotal > kMaxBuildMoney) invalidTotal();
  for (std::size_t i = 0; i < n; ++i) {
    // ownDiscount never returns more than the list amount, so no net falls below 0 and the nets
    // can serve as weights.
    ownDiscounts[i] = ownDiscount(input.parts[i].discount, listAmounts[i]);
    nets[i] = listAmounts[i] - ownDiscounts[i];
    partDiscounts += ownDiscounts[i];
  }
  const Money netTotal = out.listTotal - partDiscounts;

  if (input.manualTotal) {
    // A typed total takes the place of the build discount, which is then not read. A typed 0 is a
    // valid price.
    if (*input.manualTotal < 0 || *input.manualTotal > kMaxBuildMoney) invalidTotal();
    out.manual = true;
    out.price = *input.manualTotal;
    out.discountTotal = std::max<Money>(0, out.listTotal - out.price);
  } else {
    // The build discount applies to what is left after own discounts: 10 % on a list of 15000 with
    // 1000 already off is 1400, so the price is 12600.
    const Money buildDiscount = documents::lineDiscountAmount(input.buildDiscount, netTotal);
    out.discountTotal = partDiscounts + buildDiscount;
    out.price = out.listTotal - out.discountTotal;
  }

  out.lines.resize(n);
  if (n == 0) {
    if (out.price > 0) throw DomainError("build.no_parts", "Add parts to the build first.");
  } else if (out.price <= netTotal) {
    // The shortfall becomes more discount, in proportion to what each part still costs.
    const std::vector<Money> extra = largestRemainder(netTotal - out.price, nets);
    // The shortfall is at most netTotal, so no extra exceeds its part's net and no line's discount
    // exceeds its list amount. A shortfall of 1400 over nets of 9000 and 5000 adds 900 and 500.
    for (std::size_t i = 0; i < n; ++i) {
      PricedLine& line = out.lines[i];
      line.rate = input.parts[i].unitPrice;
      line.discount = ownDiscounts[i] + extra[i];
      if (extra[i] == 0 && input.parts[i].discount) line.lineDiscount = input.parts[i].discount;
      else if (line.discount > 0) line.lineDiscount = amountDiscount(line.discount);
    }
  } else if (netTotal == 0) {
    // Nothing to weigh by: one single unit carries the whole price, or nothing does.
    auto single = std::find_if(input.parts.begin(), input.parts.end(),
                               [](const PricingPart& part) { return part.qty == 1000; });
    // A quantity of 1000 is one unit, whose line amount equals its rate, so it can hold any price
    // exactly.
    if (single == input.parts.end()) out.residual = out.price;
    else out.lines[static_cast<std::size_t>(single - input.parts.begin())].rate = out.price;
  } else {
    // A markup: the price split by what each part costs, as new rates without discounts.
    const std::vector<Money> amounts = largestRemainder(out.price, nets);
    Money carried = 0;
    std::optional<std::size_t> taker;
    for (std::size_t i = 0; i < n; ++i) {
      const Quantity qty = input.parts[i].qty;
      // Rounded down, so the lines never add up to more than the price and `left` is never
      // negative. Two parts of quantity 3000 sharing 1000 get 500 each, a rate of 166 and a line
      // of 498, which leaves 4.
      out.lines[i].rate = static_cast<Money>(static_cast<i128>(amounts[i]) * 1000 / qty);
      carried += exactShare(qty, out.lines[i].rate, 1000);
      // Raising the rate of a single unit by 1 raises its line by exactly 1. The largest share is
      // chosen, the earlier part on a tie.
      if (qty == 1000 && (!taker || amounts[i] > amounts[*taker])) taker = i;
    }
    const Money left = out.price - carried;
    if (left > 0 && taker) out.lines[*taker].rate += left;
    else out.residual = left;
  }

  documents::TotalsInput totals;
  totals.itemLevel = true;
  totals.taxes = input.taxes;
  totals.adjustment = documents::InputNumber::of(out.residual);
  // Sends lineDiscount and not the amount in `discount`, so a part's own percentage stays a
  // percentage in the totals.
  for (std::size_t i = 0; i < n; ++i) {
    documents::TotalsLine line;
    line.rate = documents::InputNumber::of(out.lines[i].rate);
    line.qty = documents::InputNumber::of(input.parts[i].qty);
    line.taxIds = input.parts[i].taxIds;
    line.taxRates = input.parts[i].taxRates;
    line.discount = out.lines[i].lineDiscount;
    totals.lines.push_back(std::move(line));
  }
  out.totals = documents::computeDocumentTotals(totals);
  out.taxTotal = out.totals.taxTotal;
  out.invoiceTotal = out.totals.total;
  return out;
}

}  // namespace vorn::areas::builds
