// One build price spread over the parts: shortfalls as discounts by largest remainder,
// markups as new rates, what no line can carry as the residual, and the refusals of prices
// that do not work out, quantities and prices whose product passes 64 bits among them.
#include "areas/builds/build_pricing.hpp"

#include <gtest/gtest.h>

#include "testing/test_shop.hpp"

namespace vorn::areas::builds {
namespace {

using test::errorKey;

// Checks priceBuildParts and largestRemainder against figures worked out by hand. part, amount and
// percent build the inputs, with quantities in thousandths and money in minor units. spread
// flattens a result into one string, so that a table row states its lines, residual and sums
// together. A second table compares the error keys of refused input, and the tax tests follow
// prices through to the invoice total.
PricingPart part(Quantity qty, Money unitPrice, std::optional<documents::Discount> discount = std::nullopt) {
  PricingPart p;
  p.qty = qty;
  p.unitPrice = unitPrice;
  p.discount = discount;
  return p;
}

documents::Discount amount(Money minor) { return {documents::DiscountKind::kAmount, documents::InputNumber::of(minor)}; }
// Takes hundredths of a percent: 1000 is 10 %, and 10000 is the most that a part accepts.
documents::Discount percent(std::int64_t bp) {
  return {documents::DiscountKind::kPercent, documents::InputNumber::of(bp)};
}

// "rate/discount" per line, then "| residual price listTotal discountTotal".
std::string spread(const PricingInput& input) {
  const BuildPricing priced = priceBuildParts(input);
  std::string out;
  // Prints the discount amount and not lineDiscount, so the string does not show whether a part's
  // own percentage was kept.
  for (const PricedLine& line : priced.lines) out += std::to_string(line.rate) + "/" + std::to_string(line.discount) + " ";
  return out + "| " + std::to_string(priced.residual) + " " + std::to_string(priced.price) + " " +
         std::to_string(priced.listTotal) + " " + std::to_string(priced.discountTotal);
}

TEST(BuildPricing, OnePriceSpreadOverTheParts) {
  struct Case {
    const char* id;
    std::vector<PricingPart> parts;
    // Empty means the list less discounts, which is not the same as a typed 0.
    std::optional<Money> manual;
    std::optional<documents::Discount> buildDiscount;
    const char* expected;
  };
  // The case at 1002 shows both roundings. Weights 300 and 700 give shares of 300 and 701, and the
  // missing unit goes to the larger remainder, making 301. At quantity 3000 that is a rate of 100
  // and a line of 300, so the lines carry 1001 and the last unit lifts the single part's rate from
  // 701 to 702.
  const std::vector<Case> cases = {
      {"shortfall as discounts", {part(1000, 1000000), part(1000, 500000), part(1000, 500000)}, 1800000, {},
       "1000000/100000 500000/50000 500000/50000 | 0 1800000 2000000 200000"},
      {"markup as rates", {part(1000, 1000000), part(1000, 500000), part(1000, 500000)}, 2100000, {},
       "1050000/0 525000/0 525000/0 | 0 2100000 2000000 0"},
      {"cents by largest remainder, ties to the earlier part", {part(1000, 1), part(1000, 1), part(1000, 1)}, 100, {},
       "34/0 33/0 33/0 | 0 100 3 0"},
      {"nothing to weigh and no single unit: all residual", {part(2000, 0), part(2000, 0)}, 10000, {},
       "0/0 0/0 | 10000 10000 0 0"},
      {"nothing to weigh: the first single unit takes it", {part(2000, 0), part(1000, 0), part(1000, 0)}, 10000, {},
       "0/0 10000/0 0/0 | 0 10000 0 0"},
      {"markup whose rounding no single unit can take", {part(3000, 100), part(3000, 100)}, 1000, {},
       "166/0 166/0 | 4 1000 600 0"},
      {"markup rounding raised on the single unit with the largest share", {part(3000, 100), part(1000, 700)}, 1002, {},
       "100/0 702/0 | 0 1002 1000 0"},
      {"own discounts kept where the price equals the net", {part(1000, 10000, percent(1000)), part(1000, 5000)}, {}, {},
       "10000/1000 5000/0 | 0 14000 15000 1000"},
      {"a build discount spread over what the parts still cost", {part(1000, 10000, amount(1000)), part(1000, 5000)}, {},
       percent(1000), "10000/1900 5000/500 | 0 12600 15000 2400"},
      {"no parts and a price of 0", {}, 0, {}, "| 0 0 0 0"},
  };
  for (const Case& c : cases) {
    PricingInput input;
    input.parts = c.parts;
    input.manualTotal = c.manual;
    input.buildDiscount = c.buildDiscount;
    // EXPECT lets the remaining cases run after a failure, and the id tells which one failed.
    EXPECT_EQ(spread(input), c.expected) << c.id;
  }
}

TEST(BuildPricing, PricesThatDoNotWorkOutAreRefused) {
  struct Case {
    const char* id;
    std::vector<PricingPart> parts;
    std::optional<Money> manual;
    const char* key;
  };
  // The values sit at the edges. The first product is about 9 × 10^25, and a thousandth of it
  // still does not fit 64 bits, so exactShare refuses it. 9999999999 plus 1 is one more than
  // kMaxBuildMoney, as is the typed 10000000000. 101 and 10001 are each one past the largest
  // discount, and a negative amount has a key of its own.
  const std::vector<Case> cases = {
      {"qty x price past 64 bits", {part(9007199254740991, 9999999999)}, {}, "build.invalid_total"},
      {"list total past the build limit", {part(1000, 9999999999), part(1000, 1)}, {}, "build.invalid_total"},
      {"typed total past the build limit", {part(1000, 100)}, 10000000000, "build.invalid_total"},
      {"typed total below 0", {part(1000, 100)}, -1, "build.invalid_total"},
      {"a price with no parts", {}, 100, "build.no_parts"},
      {"amount discount above the part", {part(1000, 100, amount(101))}, {}, "document.discount_exceeds"},
      {"percent above 100", {part(1000, 100, percent(10001))}, {}, "document.discount_exceeds"},
      {"negative amount", {part(1000, 100, amount(-1))}, {}, "document.invalid_amount"},
  };
  for (const Case& c : cases) {
    PricingInput input;
    input.parts = c.parts;
    input.manualTotal = c.manual;
    // Only the key is compared, so the wording of a message can change without breaking the table.
    EXPECT_EQ(errorKey([&] { priceBuildParts(input); }), c.key) << c.id;
  }
}

TEST(BuildPricing, TaxesAndResidualReachTheInvoiceTotal) {
  PricingInput input;
  // Both parts list at 300, so a typed 1000 is a markup with equal shares of 500. Neither is a
  // single unit, which forces a residual.
  input.parts = {part(3000, 100), part(3000, 100)};
  input.parts[0].taxIds = {"vat"};
  input.manualTotal = 1000;
  input.taxes = {{"vat", 1000, false, false}};
  const BuildPricing priced = priceBuildParts(input);
  // 498 + 498 on the lines, 50 tax on the first (10 % of 498), the 4 left over as adjustment.
  EXPECT_EQ(priced.taxTotal, 50);
  // The residual is not taxed: 996 on the lines, 50 tax and 4 adjustment make 1050.
  EXPECT_EQ(priced.invoiceTotal, 1000 + 50);
}

// The cases of the build form's price box: the page works the same figures out on its side
// before saving, so both must give these.
TEST(BuildPricing, TaxesAsTheBuildFormShowsThem) {
  // Each entry is id, rate in hundredths of a percent, inclusive, withholding: "vat" is added on
  // top, "gst" is contained in the price, and "wht" is held back.
  const std::vector<documents::TotalsTax> taxes = {
      {"vat", 1000, false, false}, {"gst", 500, true, false}, {"wht", 200, false, true}};

  // 1,500.00 less 10 % spread as 100.00 and 50.00 off; VAT on 900.00 and 450.00, 2 % of
  // 900.00 withheld.
  PricingInput discounted;
  // Two of the second part at 25000 list at 50000, so the 15000 discount is split over weights of
  // 100000 and 50000.
  discounted.parts = {part(1000, 100000), part(2000, 25000)};
  discounted.parts[0].taxIds = {"vat", "wht"};
  discounted.parts[1].taxIds = {"vat"};
  discounted.buildDiscount = percent(1000);
  discounted.taxes = taxes;
  const BuildPricing a = priceBuildParts(discounted);
  EXPECT_EQ(a.price, 135000);
  EXPECT_EQ(a.taxTotal, 13500);
  EXPECT_EQ(a.totals.withholdingTotal, 1800);
  // 135000 plus 13500 tax less 1800 withheld.
  EXPECT_EQ(a.invoiceTotal, 146700);

  // 1,100.00 typed over 1,000.00: rates 660.00 and 440.00, each holding its inclusive tax
  // (the first at its own 10 %).
  PricingInput typed;
  typed.parts = {part(1000, 60000), part(1000, 40000)};
  typed.parts[0].taxIds = {"gst"};
  // This rate replaces the shop's 5 % for the first part only; the second still uses the one in
  // `taxes`.
  typed.parts[0].taxRates = {{"gst", documents::InputNumber::of(1000)}};
  typed.parts[1].taxIds = {"gst"};
  typed.manualTotal = 110000;
  typed.taxes = taxes;
  const BuildPricing b = priceBuildParts(typed);
  // Tax contained in a price is rate over 100 plus rate: 66000 × 10 / 110 is 6000, and 44000 × 5 /
  // 105 is 2095.24, rounded to 2095.
  EXPECT_EQ(b.taxTotal, 6000 + 2095);
  EXPECT_EQ(b.totals.inclusiveTaxTotal, 8095);
  // Inclusive tax is already part of the rates, so the invoice total stays at the typed price.
  EXPECT_EQ(b.invoiceTotal, 110000);
}

TEST(BuildPricing, LargestRemainderSharesSumToTheTotal) {
  // Both the equal split with one unit over and the two zero cases matter to priceBuildParts: a
  // price equal to the net asks for a split of 0 and must get no extra discounts.
  EXPECT_EQ(largestRemainder(10, {1, 1, 1}), (std::vector<Money>{4, 3, 3}));
  EXPECT_EQ(largestRemainder(0, {1, 2}), (std::vector<Money>{0, 0}));
  EXPECT_EQ(largestRemainder(5, {0, 0}), (std::vector<Money>{0, 0}));
  // Products past 64 bits are formed exactly.
  EXPECT_EQ(largestRemainder(9999999999, {9999999999, 9999999999}), (std::vector<Money>{5000000000, 4999999999}));
}

}  // namespace
}  // namespace vorn::areas::builds
