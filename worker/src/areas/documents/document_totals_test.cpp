// The totals: the cases of tests/vectors/document_totals.json (the page runs the same
// file) and the worked figures of the shop's own examples, checked by value here so that
// the golden file cannot drift from them unnoticed.
#include "areas/documents/document_totals.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "data/domain_error.hpp"

namespace vorn::areas::documents {
namespace {

using nlohmann::json;

// Parsed once, on first use, and then kept. A missing file throws, so it cannot pass as an empty
// list of cases.
const json& golden() {
  static const json all = [] {
    std::ifstream in(VORN_VECTORS_DIR "/document_totals.json");
    if (!in) throw std::runtime_error("cannot open document_totals.json");
    return json::parse(in);
  }();
  return all;
}

TEST(DocumentTotals, GoldenCases) {
  for (const json& c : golden().at("cases")) {
    SCOPED_TRACE(c.at("id").get<std::string>());
    try {
      const json result = totalsToJson(computeDocumentTotals(totalsInputFromJson(c.at("input"))));
      // A case holds either `error` or `result`; one that expects an error fails if a result comes
      // back.
      if (c.contains("error")) {
        ADD_FAILURE() << "expected " << c["error"].dump() << ", got a result";
      } else {
        EXPECT_EQ(result, c.at("result"));
      }
    } catch (const data::DomainError& e) {
      // Code and message are both compared, so a changed wording fails too. Where a result was
      // expected, the default is null and the mismatch shows the error. The extra parentheses keep
      // the commas in braces from splitting the macro's arguments.
      EXPECT_EQ((json{{"code", e.code()}, {"message", e.message()}}), c.value("error", json()));
    }
  }
}

// Leaves the rest at its defaults: overall level, no discount, shipping and adjustment 0.
TotalsInput doc(std::vector<TotalsLine> lines, std::vector<TotalsTax> taxes = {}) {
  TotalsInput input;
  input.lines = std::move(lines);
  input.taxes = std::move(taxes);
  return input;
}
// The quantity is in thousandths, so 1000 is one piece and the line amount equals the rate.
TotalsLine line(Money rate, Quantity qty, std::vector<std::string> taxIds = {}) {
  return TotalsLine{InputNumber::of(rate), InputNumber::of(qty), std::move(taxIds), {}, {}};
}
Discount amount(std::int64_t minor) { return {DiscountKind::kAmount, InputNumber::of(minor)}; }

TEST(DocumentTotals, SpreadByLargestRemainder) {
  struct Case {
    const char* id;
    Money discount;
    std::vector<Money> amounts;
    std::vector<Money> shares;
  };
  // In the zero-line case 2 is spread over a sum of 3: the lines of 1 get 0 with remainder 2, and
  // the two left units go to the first two of them. The last case multiplies to about 4 × 10^25,
  // which overflows 64 bits as well.
  const Case cases[] = {
      {"remainder-400-wins", 100, {333, 333, 334}, {33, 33, 34}},
      {"ties-go-to-lowest-index", 100, {100, 100, 100}, {34, 33, 33}},
      {"zero-line-never-shares", 2, {0, 1, 1, 1}, {0, 1, 1, 0}},
      {"zero-subtotal", 50, {0, 0}, {0, 0}},
      {"no-lines", 0, {}, {}},
      {"product-beyond-2^53", 4503599627370, {9007199254740, 123456789},
       {4503537899822, 61727548}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::vector<Money> shares = spreadOverallDiscount(c.discount, c.amounts);
    EXPECT_EQ(shares, c.shares);
    Money sum = 0;
    for (std::size_t i = 0; i < shares.size(); ++i) {
      sum += shares[i];
      EXPECT_LE(shares[i], c.amounts[i]);
    }
    // Without lines, or with amounts of 0 only, nothing can carry the discount and the shares stay
    // 0, so the sum is not compared.
    if (!c.amounts.empty() && c.amounts != std::vector<Money>(c.amounts.size(), 0)) {
      EXPECT_EQ(sum, c.discount);
    }
  }
}

TEST(DocumentTotals, InclusiveExclusiveAndWithheldOnOneLine) {
  TotalsInput input = doc({line(1001, 1000, {"a", "b", "x", "w"})},
                          {{"a", 900, true, false}, {"b", 900, true, false}, {"x", 500, false, false},
                           {"w", 200, false, true}});
  const DocumentTotals t = computeDocumentTotals(input);
  // The inclusive rates add up to 1800, so 1001 contains 153 of tax and 848 is left.
  EXPECT_EQ(t.lines[0].taxable, 848);
  // `a` gets 76.5 rounded to 77 and `b` the remaining 76. The other two are taken on 848: 42.4
  // gives 42 and 16.96 gives 17.
  EXPECT_EQ(t.lines[0].taxByTax, (TaxAmounts{{"a", 77}, {"b", 76}, {"x", 42}, {"w", 17}}));
  EXPECT_EQ(t.lines[0].tax, 195);
  // 1001 + 42 − 17: the inclusive tax is already in the price, the exclusive one is added and the
  // withheld one taken off.
  EXPECT_EQ(t.lines[0].net, 1026);
  EXPECT_EQ(t.inclusiveTaxTotal, 153);
  EXPECT_EQ(t.exclusiveTaxTotal, 42);
  EXPECT_EQ(t.withholdingTotal, 17);
  EXPECT_EQ(t.taxTotal, 195);
  EXPECT_EQ(t.total, 1026);
}

TEST(DocumentTotals, AdjustmentMayBringTheTotalToZeroButNotBelow) {
  TotalsInput input = doc({line(1000, 1000)});
  input.adjustment = InputNumber::of(-1000);
  EXPECT_EQ(computeDocumentTotals(input).total, 0);
  // One unit more than the line's 1000 makes the total −1, the first value refused.
  input.adjustment = InputNumber::of(-1001);
  try {
    computeDocumentTotals(input);
    ADD_FAILURE() << "a negative total was accepted";
  } catch (const data::DomainError& e) {
    EXPECT_EQ(e.code(), "document.adjustment_too_large");
  }
}

// Two inclusive taxes at 0 % on one line used to divide by their summed rate of 0.
TEST(DocumentTotals, InclusiveTaxesAtZeroDoNotDivideByZero) {
  const DocumentTotals t = computeDocumentTotals(
      doc({line(1000, 1000, {"a", "b"})}, {{"a", 0, true, false}, {"b", 0, true, false}}));
  // Taxes at 0 still appear in the list with their amount of 0.
  EXPECT_EQ(t.lines[0].taxByTax, (TaxAmounts{{"a", 0}, {"b", 0}}));
  EXPECT_EQ(t.total, 1000);
}

TEST(DocumentTotals, AmountDiscountOnAZeroSubtotalIsRefused) {
  TotalsInput input = doc({line(0, 1000)});
  input.overallDiscount = amount(1);
  // The refusal comes from lineDiscountAmount, as 1 is more than the subtotal of 0.
  EXPECT_THROW(computeDocumentTotals(input), data::DomainError);
  // A discount of 0 passes that check, and spreadOverallDiscount returns zeros before it would
  // divide by the zero sum.
  input.overallDiscount = amount(0);
  EXPECT_EQ(computeDocumentTotals(input).discountTotal, 0);
}

}  // namespace
}  // namespace vorn::areas::documents
