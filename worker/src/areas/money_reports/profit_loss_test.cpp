// The profit-and-loss reports on a real shop: the statement by the cost of goods, profit by
// product with its margins, by invoice with "Manual Out", and the periodic statements.
#include "areas/inventory/services.hpp"
#include "areas/money_reports/money_reports_test.hpp"
#include "areas/money_reports/services.hpp"

namespace vorn::areas::money_reports::testing {
namespace {

using test::dated;
using test::issued;
using test::line;

// Posts small sets of purchases, sales, returns and losses to a test shop and compares whole
// printed reports with the expected text, so a changed label, column or rounding fails as well as
// a wrong sum. Each test loads parties and products, issues dated documents and reads the reports
// last. line() takes whole units, while a quantity given in JSON is in thousandths; prices and
// amounts are in hundredths, so 22500 prints as Rs 225.00. Several tests also check the figures
// behind the text, through profitSummary, the compare items or the chart's JSON.
TEST_F(MoneyReportsTest, TheStatementLeavesPartnerGoodsOutOfTheShopsCostAndCostsFromTheFirstKnownCost) {
  shop.load(
      "party alice client\n"
      "party acme supplier\n"
      "product gem stock\n"
      "product old stock\n"
      "product fix kind=service buy=3\n");
  // 1000 basis points are a tenth, so the shop keeps 3000 of her 30000 of sales.
  const std::string cara = partner("Cara", {{"kind", "commission"}, {"bp", 1000}});
  issued(shop, "purchase", "acme", {line("gem", 2, 100)}, dated("2026-01-02"));
  // Cara's three gems cost the same as the shop's two, so the later sale of all five has to be
  // split by owner.
  issued(shop, "purchase", "acme", {line("gem", 3, 100, {{"partnerId", cara}})}, dated("2026-01-03"));
  // Two units of "old" come in at no cost and leave before any cost is known.
  issued(shop, "purchase", "acme", {line("old", 2, 0)}, dated("2026-01-04"));
  // "old" is still valued at 0 here, so this sale has no cost and does not start the product's
  // cost quantity.
  issued(shop, "invoice", "alice", {line("old", 2, 500)}, dated("2026-01-05"));
  issued(shop, "purchase", "acme", {line("old", 3, 100)}, dated("2026-01-06"));
  // Sells all five gems, 200.00 for the shop and 300.00 for Cara. The quantity of 500 for "fix" is
  // half a unit.
  const std::string sale = issued(
      shop, "invoice", "alice",
      {line("gem", 5, 10000), line("old", 3, 500), line("fix", 0, 1000, {{"qty", 500}})}, dated("2026-01-10"));
  // The return has to name the line it takes back, and "fix" is the third line of the invoice.
  const std::string fixLine =
      shop.db().get("SELECT id FROM document_line WHERE document_id = ?1 AND line_no = 3", sale)->get<std::string>(0);
  // Takes back the whole half unit, so service income (500 - 500) and service cost (2 - 2) both
  // end at 0. A cost of 1.5 rounds to 2 on either side.
  issued(shop, "sales_return", "alice", {line("fix", 0, 1000, {{"qty", 500}, {"sourceLineId", fixLine}})},
         dated("2026-01-11", {{"sourceDocumentId", sale}}));
  expense("rent", "Rent", 5000, "2026-01-15");
  // Charged to Cara, yet still listed in full under Fuel. The report takes the 2000 off in the
  // Commission row instead: 500 - 2000 = -1500, printed as (-) 15.00.
  expense("fuel", "Fuel", 2000, "2026-01-16", "", cara, "charged_to");
  shop.db().run("INSERT INTO staff (id, org_id, name, role, created_at, updated_at) VALUES ('sam', ?1, 'Sam', "
                "'cashier', 0, 0)",
                shop.orgId());
  shop.accessRule = [](std::string_view) {};  // the owner reads the report
  // No line id is given, so the commission is on the whole invoice, here a set amount of 500.
  shop.db().run("INSERT INTO commission (id, org_id, document_id, staff_id, kind, value, created_at, updated_at) "
                "VALUES ('c1', ?1, ?2, 'sam', 'amount', 500, 0, 0)",
                shop.orgId(), sale);
  // An incoming write-off raises the write-offs by 100. With 5000 of rent, 2000 of fuel and -1500
  // in the Commission row, the Expense group comes to 5600.
  shop.db().run("INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, amount, paid_on, "
                "created_at) VALUES ('wo', ?1, ?2, 'alice', 'in', 'writeoff', 100, '2026-01-20', 0)",
                shop.orgId(), sale);

  // Cara's three units are hers: their 300.00 of sale and 3.00 of cost are not the shop's,
  // only her 10 % to the shop is. "old" costs 1.00 a unit: the two units that left at no
  // known cost do not water it down to 0.60.
  EXPECT_EQ(report("moneyProfitLoss", "2026-01-01", "2026-01-31"),
            "Profit & Loss\n"
            "Showing For 01-01-2026 To 31-01-2026\n"
            "Particulars | Detail | Amount\n"
            "group: Sale (+) |  | Rs 225.00\n"
            "child: gem | 2.00 pcs | 200.00\n"
            "child: old | 5.00 pcs | 25.00\n"
            "group: Partners' share to the shop (+) |  | Rs 30.00\n"
            "child: Partners' sales (not the shop's) |  | 300.00\n"
            "group: Cost of Goods Sold (-) |  | Rs 5.00\n"
            "child: gem | 2.00 pcs @ 1.00 | 2.00\n"
            "child: old | 3.00 pcs @ 1.00 | 3.00\n"
            "group: Expense (-) |  | Rs 56.00\n"
            "child: Fuel |  | 20.00\n"
            "child: Rent |  | 50.00\n"
            "child: Commission |  | (-) 15.00\n"
            "child: Write-Off |  | 1.00\n"
            "summary: Gross Profit |  | Rs 250.00\n"
            "total: Net Profit |  | Rs 194.00\n");

  // The same case as plain numbers: 52500 of sales less Cara's 30000 is 22500; adding 3000 and
  // taking off 500 gives 25000; taking off 5500 and 100 gives 19400.
  const ProfitSummary s = profitSummary(shop, {"2026-01-01", "2026-01-31"});
  EXPECT_EQ(std::vector<data::Money>({s.sale, s.serviceIncome, s.costOfGoods, s.serviceCost, s.grossProfit,
                                      s.expenses, s.writeOffs, s.netProfit, *s.partnerSales,
                                      *s.partnerShareToShop}),
            std::vector<data::Money>({22500, 0, 500, 0, 25000, 5500, 100, 19400, 30000, 3000}));
}

// Holds down the edge of the low mark: a margin is low only when it is under the limit, and the
// limit itself can be left out, set to 0, capped or refused.
TEST_F(MoneyReportsTest, AMarginAtTheLowLimitIsNotLow) {
  shop.load(
      "party alice client\n"
      "party acme supplier\n"
      "product a stock\n"
      "product b stock\n"
      "product c stock\n"
      "product d stock\n");
  // The costs are picked for the edges: "a" earns 111 on a sale of 1111, which is 9.99 %, just
  // under the limit, "c" earns nothing, and "d" comes in free.
  issued(shop, "purchase", "acme", {line("a", 1, 1000), line("b", 1, 1800), line("c", 1, 1000), line("d", 1, 0)},
         dated("2026-01-02"));
  // Margin divides the profit by the sale, markup by the cost: for "b" that is 200 / 2000 = 10.00
  // % and 200 / 1800 = 11.11 %.
  issued(shop, "invoice", "alice", {line("a", 1, 1111), line("b", 1, 2000), line("c", 1, 1000), line("d", 1, 500)},
         dated("2026-01-03"));
  // b's margin is exactly 10 %: at the limit, not under it. d cost nothing: no markup.
  EXPECT_EQ(report("moneyWiseProfit", "2026-01-01", "2026-01-31", {{"margin", "1"}}),
            "Productwise Profit/Loss\n"
            "Showing For 01-01-2026 To 31-01-2026\n"
            "Product | Sale (Rs) | Cost of Goods (Rs) | Margin | Markup | Net Profit/Loss (Rs)\n"
            "row: a | 11.11 | 10.00 | 9.99% Low | 11.10% | 1.11\n"
            "row: b | 20.00 | 18.00 | 10.00% | 11.11% | 2.00\n"
            "row: c | 10.00 | 10.00 | 0.00% Low | 0.00% | 0.00\n"
            "row: d | 5.00 | 0.00 | 100.00% | --- | 5.00\n"
            "total: Total | Rs 46.11 | Rs 38.00 |  |  | Rs 8.11\n"
            "summary: Gross Profit |  |  |  |  | Rs 8.11\n"
            "summary: Expense |  |  |  |  | (-) Rs 0.00\n"
            "summary: Write-Off |  |  |  |  | (-) Rs 0.00\n"
            "summary: Net Profit |  |  |  |  | Rs 8.11\n");

  struct Case {
    const char* lowPercent;  // nullptr: not given
    const char* marks;       // the margin cells of a, b, c, d; or the refusal's key
  };
  // The first two cases expect the same marks, which shows that the limit is 10 when none is
  // given. An empty string is not the same as nullptr: it is sent, and refused.
  const Case cases[] = {
      {nullptr, "9.99% Low,10.00%,0.00% Low,100.00%"},
      {"10", "9.99% Low,10.00%,0.00% Low,100.00%"},
      {"0", "9.99%,10.00%,0.00%,100.00%"},        // 0 switches the mark off
      {"11", "9.99% Low,10.00% Low,0.00% Low,100.00%"},
      {"150", "9.99% Low,10.00% Low,0.00% Low,100.00%"},  // above 100 counts as 100
      {"abc", "report.number"},
      {"-5", "report.number"},
      {"1234567890", "report.number"},  // ten digits
      {"", "report.number"},
  };
  for (const Case& c : cases) {
    // The margin column has to be asked for; without it the cell at index 3 would hold the net
    // profit.
    json extra = {{"margin", "1"}};
    if (c.lowPercent) extra["lowPercent"] = c.lowPercent;
    std::string marks;
    // The key is empty when the query goes through, and the collected marks are compared. After a
    // refusal no marks were collected, and the key is compared instead.
    const std::string key = test::errorKey([&] {
      const json doc = shop.query("moneyWiseProfit", args("2026-01-01", "2026-01-31", extra));
      // Only the four product rows; the total and summary rows come after them.
      for (std::size_t i = 0; i < 4; ++i)
        marks += (i ? "," : "") + doc["rows"][i]["cells"][3].get<std::string>();
    });
    EXPECT_EQ(key.empty() ? marks : key, c.marks) << (c.lowPercent ? c.lowPercent : "(none)");
  }

  // By category, the same rows in one group; largest profit first.
  shop.db().run("INSERT INTO product_category (id, org_id, name) VALUES ('tools', ?1, 'Tools')", shop.orgId());
  // "c" and "d" keep no category and fall under Uncategorised: 1500 of sale less 1000 of cost is
  // 500, or 33.33 %.
  shop.db().run("UPDATE product SET category_id = 'tools' WHERE id IN ('a', 'b')");
  // With the limit at 20, Tools (311 on 3111) and the total (811 on 4611, 17.59 %) are low, and
  // Uncategorised is not. The larger profit comes first although Tools has the larger sale.
  EXPECT_EQ(report("moneyWiseProfit", "2026-01-01", "2026-01-31", {{"kind", "category"}, {"lowPercent", "20"}}),
            "Profit by Category\n"
            "Showing For 01-01-2026 To 31-01-2026\n"
            "Category | Sale (Rs) | Cost of Goods (Rs) | Margin | Markup | Net Profit/Loss (Rs)\n"
            "row: Uncategorised | 15.00 | 10.00 | 33.33% | 50.00% | 5.00\n"
            "row: Tools | 31.11 | 28.00 | 10.00% Low | 11.11% | 3.11\n"
            "total: Total | Rs 46.11 | Rs 38.00 | 17.59% Low | 21.34% | Rs 8.11\n");
}

// Checks what makes a row: a colour is a row of its own until the report is grouped, and then its
// parent takes it in. Text lines have no parent and keep their own row either way.
TEST_F(MoneyReportsTest, ProductProfitMergesSizesAndColoursIntoTheirProductAndKeepsTextLinesByTheirFirstLine) {
  shop.load(
      "party alice client\n"
      "party acme supplier\n"
      "product shirt\n");
  for (const char* colour : {"red", "blue"}) {
    // One value serves as id, name and colour. The grouped report finds "shirt" through
    // parent_product_id.
    shop.db().run("INSERT INTO product (id, org_id, name, unit, inventory_enabled, parent_product_id, variant_colour, "
                  "created_at, updated_at) VALUES (?1, ?2, ?1, 'pcs', 1, 'shirt', ?1, 0, 0)",
                  colour, shop.orgId());
  }
  issued(shop, "purchase", "acme", {line("red", 2, 100), line("blue", 1, 200)}, dated("2026-01-02"));
  // Without a product id this is a text line, known by "Gift wrap" alone; what follows the line
  // break is left out of the key and the name. It has no stock, so its cost is 0.
  const json gift = {{"productId", nullptr}, {"description", "Gift wrap\nred ribbon"}, {"qty", 1000},
                     {"rate", 50}, {"taxIds", json::array()}};
  issued(shop, "invoice", "alice", {line("red", 1, 500), line("blue", 1, 600), gift}, dated("2026-01-03"));
  // Differs in case, spaces and the missing second line, yet folds to the same key. It is a day
  // later, so the earlier spelling stays as the name, and the two rates of 50 add up to 1.00.
  issued(shop, "invoice", "alice", {json{{"productId", nullptr}, {"description", " GIFT WRAP "}, {"qty", 1000},
                                         {"rate", 50}, {"taxIds", json::array()}}},
         dated("2026-01-04"));
  const auto rows = [&](json extra) {
    std::string out;
    const json doc = shop.query("moneyWiseProfit", args("2026-01-01", "2026-01-31", extra));
    for (const json& row : doc["rows"]) {
      // Leaves out the total and summary rows, so the comparison is about the product rows alone.
      if (row["kind"] != "row") continue;
      for (const json& cell : row["cells"]) out += cell.get<std::string>() + " ";
      out += "\n";
    }
    return out;
  };
  // The order by name ignores case: "Gift wrap" stands between "blue" and "red".
  EXPECT_EQ(rows(json::object()),
            "blue 6.00 2.00 4.00 \n"
            "Gift wrap 1.00 0.00 1.00 \n"
            "red 5.00 1.00 4.00 \n");
  // "shirt" itself was never sold; its figures are its colours' sums, 500 + 600 = 1100 of sale and
  // 100 + 200 = 300 of cost.
  EXPECT_EQ(rows({{"grouped", "1"}}),
            "Gift wrap 1.00 0.00 1.00 \n"
            "shirt 11.00 3.00 8.00 \n");
}

// Checks where each amount lands when profit is split by invoice or by customer, and that both
// splits end at the same total as the summary.
TEST_F(MoneyReportsTest, InvoiceProfitTakesReturnsToTheirInvoiceAndLossesToManualOut) {
  shop.load(
      "party alice client\n"
      "party bob client\n"
      "party acme supplier\n"
      "product gem stock\n"
      "product fix kind=service buy=3\n");
  issued(shop, "purchase", "acme", {line("gem", 10, 100)}, dated("2025-12-01"));
  // Sold before the range, so this sale of 2000 must not appear in the report, although its return
  // in January does.
  const std::string early = issued(shop, "invoice", "alice", {line("gem", 2, 1000)}, dated("2025-12-20"));
  issued(shop, "invoice", "bob", {line("gem", 1, 1000)}, dated("2026-01-05"));
  // Takes 1000 off the sale and, as the gem comes back at its cost of 100, 100 off the cost, which
  // leaves the row at -900.
  issued(shop, "sales_return", "alice", {line("gem", 1, 1000, {{"sourceLineId", firstLineOf(early)}})},
         dated("2026-01-06", {{"sourceDocumentId", early}}));
  shop.clock.ms += 1;
  // A lost gem has no invoice or customer to bear its cost of 100. The manual row carries it;
  // without that row the profits listed would add up to 9.97 and not to the total of 8.97.
  inventory::postAdjustment(shop, inventory::adjustmentLineOf(json{{"productId", "gem"}, {"qty", -1000}},
                                                              "2026-01-07"));
  // The service cost is rounded on each line's own size: 1.5 units at 0.03 is 0.05, and
  // the half unit returned takes back 0.02, not 0.01.
  const std::string service =
      issued(shop, "invoice", "bob", {line("fix", 0, 1000, {{"qty", 1500}})}, dated("2026-01-08"));
  // Leaves INV3 with a sale of 1500 - 500 = 1000 and a cost of 5 - 2 = 3, printed as 10.00 and
  // 0.03.
  issued(shop, "sales_return", "bob", {line("fix", 0, 1000, {{"qty", 500}, {"sourceLineId", firstLineOf(service)}})},
         dated("2026-01-09", {{"sourceDocumentId", service}}));

  // INV1 lies before the range: only its return counts, and against it.
  EXPECT_EQ(report("moneyWiseProfit", "2026-01-01", "2026-01-31", {{"kind", "invoice"}}),
            "Invoicewise Profit/Loss\n"
            "Showing For 01-01-2026 To 31-01-2026\n"
            "Invoice number | Sale (Rs) | Cost of Goods (Rs) | Net Profit/Loss (Rs)\n"
            "row: INV1 | (-) 10.00 | (-) 1.00 | (-) 9.00\n"
            "row: INV2 | 10.00 | 1.00 | 9.00\n"
            "row: INV3 | 10.00 | 0.03 | 9.97\n"
            "manual: Manual Out | Rs 0.00 | Rs 1.00 | (-) Rs 1.00\n"
            "total: Total | Rs 10.00 | Rs 1.03 | Rs 8.97\n"
            "summary: Gross Profit |  |  | Rs 8.97\n"
            "summary: Expense |  |  | (-) Rs 0.00\n"
            "summary: Write-Off |  |  | (-) Rs 0.00\n"
            "summary: Net Profit |  |  | Rs 8.97\n");
  // The same documents by customer: INV2 and INV3 join in bob's row, 20.00 and 1.03, while the
  // manual row and the total stay as they were.
  EXPECT_EQ(report("moneyWiseProfit", "2026-01-01", "2026-01-31", {{"kind", "customer"}}),
            "Customerwise Profit/Loss\n"
            "Showing For 01-01-2026 To 31-01-2026\n"
            "Customer Name | Sale (Rs) | Cost of Goods (Rs) | Net Profit/Loss (Rs)\n"
            "row: alice | (-) 10.00 | (-) 1.00 | (-) 9.00\n"
            "row: bob | 20.00 | 1.03 | 18.97\n"
            "manual: Manual Out | Rs 0.00 | Rs 1.00 | (-) Rs 1.00\n"
            "total: Total | Rs 10.00 | Rs 1.03 | Rs 8.97\n"
            "summary: Gross Profit |  |  | Rs 8.97\n"
            "summary: Expense |  |  | (-) Rs 0.00\n"
            "summary: Write-Off |  |  | (-) Rs 0.00\n"
            "summary: Net Profit |  |  | Rs 8.97\n");
  const ProfitSummary s = profitSummary(shop, {"2026-01-01", "2026-01-31"});
  // The gem sold and the gem returned cancel, so the whole sale of 1000 is service income and is
  // not added twice. The goods cost is 100 sold - 100 returned + 100 lost = 100, and 1000 - 100 -
  // 3 = 897.
  EXPECT_EQ(std::vector<data::Money>({s.sale, s.serviceIncome, s.costOfGoods, s.serviceCost, s.grossProfit}),
            std::vector<data::Money>({1000, 1000, 100, 3, 897}));
}

// The stock method takes profit as sale less purchases, less opening stock, plus closing stock, so
// an opening posted inside the range has to land in one of these groups and in no second one.
TEST_F(MoneyReportsTest, TheStockMethodCountsAnOpeningInTheRangeAsOpeningStock) {
  shop.load(
      "party alice client\n"
      "party acme supplier\n"
      "product gem stock\n");
  // Bought before the range, so its value of 200 is part of the opening stock and not of the
  // purchases.
  issued(shop, "purchase", "acme", {line("gem", 2, 100)}, dated("2025-12-10"));
  shop.clock.ms += 1;
  inventory::StockPosting opening;
  // Dated inside the range, yet expected under Opening Stock: 200 + 5 x 100 = 700. The Purchase
  // group holds only the 300 bought on 5 January.
  opening.moves = {test::unitsMovement("gem", "opening", 5, 100, "2026-01-03")};
  inventory::postStock(shop, opening);
  issued(shop, "purchase", "acme", {line("gem", 3, 100)}, dated("2026-01-05"));
  // Leaves 2 + 5 + 3 - 4 = 6 gems, a closing stock of 600. The profit is then 4000 - 300 - 700 +
  // 600 = 3600.
  issued(shop, "invoice", "alice", {line("gem", 4, 1000)}, dated("2026-01-10"));
  EXPECT_EQ(report("moneyProfitLoss", "2026-01-01", "2026-01-31", {{"method", "stock"}}),
            "Profit & Loss\n"
            "Showing For 01-01-2026 To 31-01-2026\n"
            "Particulars | Detail | Amount\n"
            "group: Sale |  | Rs 40.00\n"
            "child: gem | 4.00 pcs | 40.00\n"
            "group: Purchase |  | Rs 3.00\n"
            "child: gem |  | 3.00\n"
            "group: Opening Stock |  | Rs 7.00\n"
            "child: gem |  | 7.00\n"
            "group: Closing Stock |  | Rs 6.00\n"
            "child: gem |  | 6.00\n"
            "group: Expense |  | Rs 0.00\n"
            "summary: Gross Profit |  | Rs 36.00\n"
            "total: Net Profit |  | Rs 36.00\n");
  std::string items;
  // The compare items must agree with the report just read. Their values are in hundredths, so
  // 3600 is its Rs 36.00, and only the expense is marked as better when it falls.
  for (const CompareItem& item : profitCompareItems(shop, {"2026-01-01", "2026-01-31"}, true))
    items += item.label + "=" + std::to_string(item.value) + (item.fallIsGood ? " (fall is good)" : "") + "; ";
  EXPECT_EQ(items, "Sale=4000; Gross Profit=3600; Expense=0 (fall is good); Net Profit=3600; ");
}

// Reads the same movements by both methods and over months and weeks; the total profit must be
// 8.00 each time, and periods with nothing to show are left out.
TEST_F(MoneyReportsTest, PeriodicStatementsByCostOfGoodsAndByTheChangeInStock) {
  shop.load(
      "party alice client\n"
      "party acme supplier\n"
      "product gem stock\n");
  issued(shop, "purchase", "acme", {line("gem", 4, 100)}, dated("2026-01-10"));
  // January buys 400 and uses up 100, so stock rises by 300 and the profit is 1000 - 400 + 300 =
  // 900. In the weekly report this Tuesday falls in the week from Monday 19 January.
  issued(shop, "invoice", "alice", {line("gem", 1, 1000)}, dated("2026-01-20"));
  // February has no sale, only a loss: the stock method lists it for its cost.
  shop.clock.ms += 1;
  // Stock falls by 100 with no sale or purchase beside it, so February's profit is -100.
  inventory::postAdjustment(shop, inventory::adjustmentLineOf(json{{"productId", "gem"}, {"qty", -1000}},
                                                              "2026-02-03"));
  // In the stock method the purchase of 200 and the rise in stock of 200 cancel, so March gets no
  // row, and the total shows purchases of 4.00, not 6.00.
  issued(shop, "purchase", "acme", {line("gem", 2, 100)}, dated("2026-03-01"));
  EXPECT_EQ(report("moneyPeriodicProfit", "2026-01-01", "2026-03-31", {{"method", "stock"}}),
            "Profit & Loss using Changes in stock [landscape]\n"
            "Showing For 01-01-2026 To 31-03-2026\n"
            "Monthly | Sale (Rs) | Purchase (Rs) | Change in Stock (Rs) | Net Profit/Loss (Rs)\n"
            "row: Jan 2026 | 10.00 | 4.00 | 3.00 | 9.00\n"
            "row: Feb 2026 | 0.00 | 0.00 | (-) 1.00 | (-) 1.00\n"
            "total: Total | Rs 10.00 | Rs 4.00 | Rs 2.00 | Rs 8.00\n"
            "summary: Gross Profit |  |  |  | Rs 8.00\n"
            "summary: Expense |  |  |  | (-) Rs 0.00\n"
            "summary: Write-Off |  |  |  | (-) Rs 0.00\n"
            "summary: Net Profit |  |  |  | Rs 8.00\n");
  // March only bought stock: its cost is 0 and it has no sale, so it is not listed.
  EXPECT_EQ(report("moneyPeriodicProfit", "2026-01-01", "2026-03-31", {}, {{"groupBy", "week"}}),
            "Profit & Loss using COGS [landscape]\n"
            "Showing For 01-01-2026 To 31-03-2026\n"
            "Weekly | Sale (Rs) | Cost of Goods (Rs) | Net Profit/Loss (Rs)\n"
            "row: 19 Jan - 25 Jan 2026 | 10.00 | 1.00 | 9.00\n"
            "row: 02 Feb - 08 Feb 2026 | 0.00 | 1.00 | (-) 1.00\n"
            "total: Total | Rs 10.00 | Rs 2.00 | Rs 8.00\n"
            "summary: Gross Profit |  |  | Rs 8.00\n"
            "summary: Expense |  |  | (-) Rs 0.00\n"
            "summary: Write-Off |  |  | (-) Rs 0.00\n"
            "summary: Net Profit |  |  | Rs 8.00\n");
  // The chart is asked for the stock method over the same months, so its profits of 9 and -1 match
  // the monthly report, and March has no bar.
  const json chart = shop.query("moneyChart", {{"kind", "periodic"},
                                               {"range", {{"from", "2026-01-01"}, {"to", "2026-03-31"}}},
                                               {"method", "stock"}});
  // The whole JSON text is compared, so key names, key order and number form count too. Values
  // here are in rupees, 10.0 where the report prints 10.00, and each link spans exactly its bar's
  // month.
  EXPECT_EQ(chart.dump(),
            R"({"kind":"bars","points":[{"hrefSales":"/invoices?from=2026-01-01&to=2026-01-31","label":"Jan 26"},)"
            R"({"hrefSales":"/invoices?from=2026-02-01&to=2026-02-28","label":"Feb 26"}],"rotated":false,)"
            R"("series":[{"label":"Sale","tone":"in","values":[10.0,0.0]},{"label":"Profit","tone":"net",)"
            R"("values":[9.0,-1.0]}],"slices":[],"summary":"Sale and profit by month: Jan 26 - Feb 26",)"
            R"("title":"Sale and profit by month"})");
}

}  // namespace
}  // namespace vorn::areas::money_reports::testing
