// What stock bought on a purchase is worth: the line's rate less its own discount per unit.
// A price typed below the buy rate is kept as the rate and a discount (the price cut), so a
// cost at the gross rate would overstate the stock; the table buys one product four times
// and compares its stock ledger, with the average cost after each purchase, as text.
#include <gtest/gtest.h>

#include "areas/documents/services.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::documents {
namespace {

using nlohmann::json;
using test::TestShop;

json bought(std::int64_t units, std::int64_t rate, json discount) {
  return {{"productId", "pen"}, {"description", "pen"}, {"qty", units * 1000}, {"rate", rate}, {"discount", discount}};
}

TEST(PurchaseCost, StockComesInAtTheRateLessTheLineDiscountPerUnit) {
  TestShop shop;
  shop.load("party acme supplier\nproduct pen stock buy=1200\n");
  struct Case {
    const char* id;
    json line;
    const char* stock;  // the ledger's last row after the purchase
  };
  const Case cases[] = {
      // 2 at 12.00: in at 12.00.
      {"no-discount", bought(2, 1200, nullptr), "2026-01-02 purchase 2 | 2 1200 2400 2400 0\n"},
      // 5 typed at 11.00 against a buy rate of 12.00: rate 12.00 with 5.00 off, in at 11.00.
      {"price-cut", bought(5, 1200, {{"kind", "amount"}, {"minor", 500}}),
       "2026-01-02 purchase 5 | 7 1129 7900 5500 0\n"},
      // 3 at 10.00 less 10 %: in at 9.00.
      {"percent", bought(3, 1000, {{"kind", "percent"}, {"bp", 1000}}), "2026-01-02 purchase 3 | 10 1060 10600 2700 0\n"},
      // 2 free: in at 0, the average falls.
      {"zero-rate", bought(2, 0, nullptr), "2026-01-02 purchase 2 | 12 883 10600 0 0\n"},
      // 3 at 12.00 with 1.00 off the line: 0.3333 a unit, in at 11.67.
      {"rounded", bought(3, 1200, {{"kind", "amount"}, {"minor", 100}}), "2026-01-02 purchase 3 | 15 940 14101 3501 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string id = test::makeDraft(shop, "purchase", "acme", json::array({c.line}), {{"discountLevel", "item"}});
    issueDocument(shop, id);
    const std::string ledger = shop.stock("pen");
    const std::size_t last = ledger.rfind('\n', ledger.size() - 2);
    EXPECT_EQ(ledger.substr(last == std::string::npos ? 0 : last + 1), c.stock);
  }
}

TEST(PurchaseCost, AnOverallDiscountLeavesTheLineRate) {
  // The bill's own discount is not a line's: the stock comes in at the rate.
  TestShop shop;
  shop.load("party acme supplier\nproduct pen stock buy=1200\n");
  const std::string id = test::makeDraft(shop, "purchase", "acme", json::array({bought(2, 1200, nullptr)}),
                                         {{"overallDiscount", {{"kind", "amount"}, {"minor", 400}}}});
  issueDocument(shop, id);
  EXPECT_EQ(shop.stock("pen"), "2026-01-02 purchase 2 | 2 1200 2400 2400 0\n");
}

}  // namespace
}  // namespace vorn::areas::documents
