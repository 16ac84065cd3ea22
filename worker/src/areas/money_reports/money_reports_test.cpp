// The money reports on a real shop: taxes and their summary with withholding, the charts'
// limits, cash flow, expenses, payment modes, commission and partner sales, and the
// refusals that change nothing.
#include "areas/money_reports/money_reports_test.hpp"
#include "areas/money_reports/services.hpp"
#include "data/time_range.hpp"

namespace vorn::areas::money_reports::testing {
namespace {

using test::dated;
using test::issued;
using test::line;

// Enters a small shop's records for each case, then compares whole reports, charts and error keys
// with figures that can be worked out by hand. Amounts go in as hundredths and come out as
// decimals, so 10000 is shown as 100.00, and rates are hundredths of a percent. The expected texts
// pin headings, row order and footers as well as sums, so a change of wording fails here too.
// Records must be entered before the reports that read them, and several reports are read from the
// same records to show that their views agree.
TEST_F(MoneyReportsTest, WithholdingIsWithheldAndNeverPayable) {
  shop.load(
      "party alice client\n"
      "party acme supplier\n"
      "product pen\n"
      "tax vat 1500\n"
      "tax wht 200 withholding\n");
  // The tax of 1500 is 15%, so 100.00 carries 15.00 of vat, and the withholding tax of 200 is 2%,
  // or 2.00. The purchase below bears 6.00 and the April sale 3.00.
  issued(shop, "invoice", "alice", {line("pen", 1, 10000, {{"taxIds", {"vat", "wht"}}})}, dated("2026-01-05"));
  issued(shop, "purchase", "acme", {line("pen", 1, 4000, {{"taxIds", {"vat"}}})}, dated("2026-02-06"));
  issued(shop, "invoice", "alice", {line("pen", 1, 2000, {{"taxIds", {"vat"}}})}, dated("2026-04-01"));

  // March had no tax and gets no row. Each tax has a column only for the side it was used on, so
  // there is no purchase column for wht.
  EXPECT_EQ(report("moneyTax", "2026-01-01", "2026-04-30"),
            "Sale/Purchase Tax Report [landscape]\n"
            "Showing For 01-01-2026 To 30-04-2026\n"
            "Monthly | Sales: vat | Sales: wht | Purchase: vat\n"
            "row: Jan 2026 | 15.00 | 2.00 | 0.00\n"
            "row: Feb 2026 | 0.00 | 0.00 | 6.00\n"
            "row: Apr 2026 | 3.00 | 0.00 | 0.00\n");
  // Both views of the summary below end with this footer. By quarter, Q1 nets the January sale
  // against the February purchase, 15.00 - 6.00 = 9.00, and Q2 has only the 3.00 of April.
  const std::string footer =
      "footer: This is a summary of the tax recorded in this app. It is not a tax return. Check the figures with "
      "your accountant before you file.\n";
  // The 2.00 withheld on the January sale is withheld, not output tax: never in Net Payable.
  EXPECT_EQ(report("moneyTaxSummary", "2026-01-01", "2026-04-30", {}, {{"groupBy", "quarter"}}),
            "Tax Summary [landscape]\n"
            "Showing For 01-01-2026 To 30-04-2026\n"
            "Quarter | Output Tax (Rs) | Input Tax (Rs) | Net Payable (Rs) | Withheld on Sales (Rs) | Withheld on "
            "Purchases (Rs)\n"
            "row: Q1 2026 | 15.00 | 6.00 | 9.00 | 2.00 | 0.00\n"
            "row: Q2 2026 | 3.00 | 0.00 | 3.00 | 0.00 | 0.00\n"
            "total: Total | Rs 18.00 | Rs 6.00 | Rs 12.00 | Rs 2.00 | Rs 0.00\n" +
                footer);
  // By rate, the withheld 2.00 stands in the Output Tax column of its own row, but the total of
  // 18.00 is vat alone. Its net is dashes, so the net total stays 18.00 - 6.00 = 12.00.
  EXPECT_EQ(report("moneyTaxSummary", "2026-01-01", "2026-04-30", {{"view", "rate"}}),
            "Tax Summary\n"
            "Showing For 01-01-2026 To 30-04-2026\n"
            "Tax | Rate | Output Tax (Rs) | Input Tax (Rs) | Net Payable (Rs)\n"
            "row: vat | 15.00% | 18.00 | 6.00 | 12.00\n"
            "row: wht (withholding) | 2.00% | 2.00 | 0.00 | ---\n"
            "total: Total |  | Rs 18.00 | Rs 6.00 | Rs 12.00\n" +
                footer);
  // The chart takes its kind, range and grouping as separate arguments, and its values are JSON
  // numbers in whole currency units, not formatted texts.
  const json quarters = shop.query(
      "moneyChart", {{"kind", "taxSummary"}, {"range", {{"from", "2026-01-01"}, {"to", "2026-04-30"}}}, {"by", "quarter"}});
  EXPECT_EQ(quarters["summary"], "Tax by quarter: Q1 26 - Q2 26");
  EXPECT_EQ(quarters["series"][0]["values"], json::array({15.0, 3.0}));
  // The link covers April only: Q2 would run to 30 June, but the period is clipped to the end of
  // the range.
  EXPECT_EQ(quarters["points"][1]["hrefSales"], "/invoices?from=2026-04-01&to=2026-04-30");
}

// Shows that a chart can be refused for its grouping while the table of the same range is
// complete.
TEST_F(MoneyReportsTest, ADailyTaxReportOfFortyDaysHasATableButNoChart) {
  shop.load(
      "party alice client\n"
      "product pen\n"
      "tax vat 1000\n");
  // Day 0 is 1 January and day 39 is 9 February, which makes 31 invoices in January and 9 in
  // February. Each carries 10% of 10.00, so 1.00 of tax.
  for (int day = 0; day < 40; ++day) {
    issued(shop, "invoice", "alice", {line("pen", 1, 1000, {{"taxIds", {"vat"}}})},
           dated(data::addDays("2026-01-01", day)));
  }
  const json range = {{"from", "2026-01-01"}, {"to", "2026-02-09"}};
  const json doc = shop.query("moneyTax", args("2026-01-01", "2026-02-09", {{"by", "day"}}));
  EXPECT_EQ(doc["rows"].size(), 40u);
  // Row 39 is the last day, so the rows run in date order. No purchase was entered, and the third
  // cell is an empty text rather than 0.00.
  EXPECT_EQ(doc["rows"][39]["cells"], json::array({"09-02-2026", "1.00", ""}));
  // Forty daily points give null instead of a chart. The monthly request below has the same range
  // and records but only two points, so the number of periods is what decides.
  EXPECT_EQ(shop.query("moneyChart", {{"kind", "tax"}, {"range", range}, {"by", "day"}}), nullptr);
  const json monthly = shop.query("moneyChart", {{"kind", "tax"}, {"range", range}, {"by", "month"}});
  // January's 31.0 and February's 9.0 are one unit of tax for each invoice. The text can be
  // compared whole because the JSON library writes object keys in alphabetical order. February's
  // links stop at the range's end, 9 February.
  EXPECT_EQ(monthly.dump(),
            R"({"kind":"bars","points":[)"
            R"({"hrefPurchase":"/purchases?from=2026-01-01&to=2026-01-31","hrefSales":"/invoices?from=2026-01-01&to=2026-01-31","label":"Jan 26"},)"
            R"({"hrefPurchase":"/purchases?from=2026-02-01&to=2026-02-09","hrefSales":"/invoices?from=2026-02-01&to=2026-02-09","label":"Feb 26"}],)"
            R"("rotated":false,"series":[{"label":"Output tax","tone":"in","values":[31.0,9.0]},)"
            R"({"label":"Input tax","tone":"out","values":[0.0,0.0]}],"slices":[],)"
            R"("summary":"Tax by month: Jan 26 - Feb 26","title":"Tax by month"})");
}

// One set of records serves five reports and three charts, so each expectation also shows which
// records that report leaves out.
TEST_F(MoneyReportsTest, CashFlowCarriesTheBalanceThroughAnEmptyMonthAndLeavesPartnerPaidExpensesOut) {
  shop.load(
      "party alice client\n"
      "party acme supplier\n"
      "method tin\n"
      "method wire kind=bank\n"
      "payment early alice 500 method=tin on=2025-12-15\n"
      "payment in alice 10000 method=tin on=2026-01-05\n"
      "payment out acme 3000 out method=wire on=2026-03-10\n");
  // Having a partner is enough to add the two partner columns to the cash flow, even though both
  // stay at 0.00 here. The partner must exist before the fuel expense, which needs the returned
  // id.
  const std::string cara = partner("Cara", {{"kind", "full"}, {"bp", 0}});
  // In the expense report, the second text is the type that heads a group, while the first and the
  // note appear in the child row: "20-01-2026 rent January". The fuel expense has no note, so its
  // row ends after "fuel".
  expense("rent", "Rent", 2000, "2026-01-20", "January");
  expense("fuel", "Fuel", 700, "2026-03-02", "", cara, "paid_by");

  // 5.00 came in before the range: the opening balance. February is empty and carries it.
  EXPECT_EQ(report("moneyCashFlow", "2026-01-01", "2026-03-31"),
            "Cash Flow [landscape]\n"
            "Showing For 01-01-2026 To 31-03-2026\n"
            "Monthly | Money In (Rs) | Supplier Payments (Rs) | Expenses (Rs) | Received from partners (Rs) | Paid to "
            "partners (Rs) | Net (Rs) | Closing Balance (Rs)\n"
            "row: Jan 2026 | 100.00 | 0.00 | 20.00 | 0.00 | 0.00 | 80.00 | 85.00\n"
            "row: Feb 2026 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | 0.00 | 85.00\n"
            "row: Mar 2026 | 0.00 | 30.00 | 0.00 | 0.00 | 0.00 | (-) 30.00 | 55.00\n"
            "total: Total | Rs 100.00 | Rs 30.00 | Rs 20.00 | Rs 0.00 | Rs 0.00 | Rs 50.00 | Rs 55.00\n"
            "footer: Money in less money out and expenses, from the payments and expenses recorded in this app. The "
            "closing balance is a running total of these records, not a bank balance.\n");
  // The fuel Cara paid is still the shop's expense.
  EXPECT_EQ(report("moneyExpense", "2026-01-01", "2026-03-31", {}, {{"shownBy", "expense"}}),
            "Expense Report\n"
            "Showing For 01-01-2026 To 31-03-2026\n"
            "Expense type | Expense Value (Rs)\n"
            "group: Fuel | 7.00\n"
            "child: 02-03-2026 fuel | 7.00\n"
            "group: Rent | 20.00\n"
            "child: 20-01-2026 rent January | 20.00\n"
            "total: Total | Rs 27.00\n");
  // With no arguments the report groups by month and lists the types beneath. February had no
  // expense and is left out, unlike in the cash flow, which needs the month to carry its balance.
  EXPECT_EQ(report("moneyExpense", "2026-01-01", "2026-03-31"),
            "Expense Report\n"
            "Showing For 01-01-2026 To 31-03-2026\n"
            "Monthly | Expense Value (Rs)\n"
            "group: Jan 2026 | 20.00\n"
            "child: Rent | 20.00\n"
            "group: Mar 2026 | 7.00\n"
            "child: Fuel | 7.00\n"
            "total: Total | Rs 27.00\n");
  // Only payments count here, so neither expense shows. The December payment lies before the range
  // and is left out too, as this report has no opening balance. Received less paid may be
  // negative: 0.00 - 30.00 is shown as "(-) 30.00".
  EXPECT_EQ(report("moneyPaymentMode", "2026-01-01", "2026-03-31"),
            "Payment Mode Report\n"
            "Showing For 01-01-2026 To 31-03-2026\n"
            "Monthly | Received (Rs) | Paid (Rs) | Total (Rs)\n"
            "group: Jan 2026 | 100.00 | 0.00 | 100.00\n"
            "child: tin | 100.00 | 0.00 | 100.00\n"
            "group: Mar 2026 | 0.00 | 30.00 | (-) 30.00\n"
            "child: wire | 0.00 | 30.00 | (-) 30.00\n"
            "total: Total | Rs 100.00 | Rs 30.00 | Rs 70.00\n");
  // Shown by type, each mode is one plain row for the whole range, with no groups or children. The
  // totals must match those by month.
  EXPECT_EQ(report("moneyPaymentMode", "2026-01-01", "2026-03-31", {}, {{"shownBy", "type"}}),
            "Payment Mode Report\n"
            "Showing For 01-01-2026 To 31-03-2026\n"
            "Payment Mode | Received (Rs) | Paid (Rs) | Total (Rs)\n"
            "row: tin | 100.00 | 0.00 | 100.00\n"
            "row: wire | 0.00 | 30.00 | (-) 30.00\n"
            "total: Total | Rs 100.00 | Rs 30.00 | Rs 70.00\n");
  // Only a supplier was paid in March: the donut shows what was paid.
  const json march = {{"from", "2026-03-01"}, {"to", "2026-03-31"}};
  // Nothing was received in March, so the title and summary speak of money paid and the only slice
  // is the 30.00 sent by wire.
  EXPECT_EQ(shop.query("moneyChart", {{"kind", "paymentMode"}, {"range", march}}).dump(),
            R"({"kind":"donut","points":[],"rotated":false,"series":[],"slices":[{"label":"wire","value":30.0}],)"
            R"("summary":"Money paid by payment mode: wire","title":"Money paid by payment mode"})");
  // The closing balance of 55.0 includes everything before March: 5.00 from December plus 80.00
  // net in January, less the 30.00 paid. The fuel is not in money out, as the partner paid it.
  EXPECT_EQ(shop.query("moneyChart", {{"kind", "cashFlow"}, {"range", march}}).dump(),
            R"({"kind":"bars","line":{"label":"Closing balance","values":[55.0]},"points":[{"label":"Mar 26"}],)"
            R"("rotated":false,"series":[{"label":"Money in","tone":"in","values":[0.0]},)"
            R"({"label":"Money out","tone":"out","values":[30.0]}],"slices":[],)"
            R"("summary":"Money in and out by month: Mar 26 - Mar 26","title":"Money in and out by month"})");
  // February has no expenses, so the answer is null rather than a chart with empty slices.
  EXPECT_EQ(shop.query("moneyChart", {{"kind", "expense"}, {"range", {{"from", "2026-02-01"}, {"to", "2026-02-28"}}}}),
            nullptr);
}

// There is no partner in this shop, so the partner columns are gone and three payroll columns take
// their place.
TEST_F(MoneyReportsTest, CashFlowCountsSalaryAdvancesAndWhatPayRunsTookBackAndPaid) {
  shop.load("party alice client\n");
  shop.db().run("INSERT INTO worker (id, org_id, name, created_at, updated_at) VALUES ('w1', ?1, 'Nimal', 0, 0)",
                shop.orgId());
  // The advance of 10.00 leaves the till in January, the month it was given, and brings that
  // month's balance to minus 10.00.
  shop.db().run("INSERT INTO pay_item (id, org_id, worker_id, kind, amount, given_on, created_at) VALUES "
                "('adv', ?1, 'w1', 'advance', 1000, '2026-01-10', 0)",
                shop.orgId());
  // The run's figures agree with each other: 5000 base plus 300 commission is 5300 gross, and less
  // the 1000 advance it is 4300 net. It covers January but was paid on 1 February, and the payment
  // day decides the month.
  shop.db().run("INSERT INTO pay_run (id, org_id, worker_id, period_from, period_to, base, deduction, ot, bonus, "
                "commission, gross, advance_deducted, advance_carried, net, paid_on, created_at) VALUES ('run', ?1, "
                "'w1', '2026-01-01', '2026-01-31', 5000, 0, 0, 0, 300, 5300, 1000, 0, 4300, '2026-02-01', 0)",
                shop.orgId());
  // February adds the 10.00 recovered and takes off the 3.00 commission, a net of 7.00, which
  // moves the balance from minus 10.00 to minus 3.00. The base salary of 50.00 has no column and
  // is not in the net.
  EXPECT_EQ(report("moneyCashFlow", "2026-01-01", "2026-02-28"),
            "Cash Flow [landscape]\n"
            "Showing For 01-01-2026 To 28-02-2026\n"
            "Monthly | Money In (Rs) | Supplier Payments (Rs) | Expenses (Rs) | Advances recovered by pay (Rs) | "
            "Salary advances (Rs) | Commission paid by pay (Rs) | Net (Rs) | Closing Balance (Rs)\n"
            "row: Jan 2026 | 0.00 | 0.00 | 0.00 | 0.00 | 10.00 | 0.00 | (-) 10.00 | (-) 10.00\n"
            "row: Feb 2026 | 0.00 | 0.00 | 0.00 | 10.00 | 0.00 | 3.00 | 7.00 | (-) 3.00\n"
            "total: Total | Rs 0.00 | Rs 0.00 | Rs 0.00 | Rs 10.00 | Rs 10.00 | Rs 3.00 | (-) Rs 3.00 | (-) Rs 3.00\n"
            "footer: Money in less money out and expenses, from the payments and expenses recorded in this app. The "
            "closing balance is a running total of these records, not a bank balance.\n");
}

TEST_F(MoneyReportsTest, CommissionByAgentAndByPeriod) {
  shop.load(
      "party alice client\n"
      "product pen\n");
  // A rule refuses by throwing, so one with an empty body allows everything.
  shop.accessRule = [](std::string_view) {};  // the owner reads the report
  shop.db().run("INSERT INTO staff (id, org_id, name, role, created_at, updated_at) VALUES ('sam', ?1, 'Sam', "
                "'cashier', 0, 0), ('ravi', ?1, 'Ravi', 'cashier', 0, 0)",
                shop.orgId());
  // Ties a commission to an issued document and an agent. The invoice is issued while the
  // arguments are worked out, so its id exists before the row that refers to it.
  const auto commission = [&](const std::string& id, const std::string& documentId, const char* staffId,
                              const char* kind, std::int64_t value) {
    shop.db().run("INSERT INTO commission (id, org_id, document_id, staff_id, kind, value, created_at, updated_at) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, 0)",
                  id, shop.orgId(), documentId, staffId, kind, value);
  };
  // For a percent the value is a rate: 1000 is 10%, which on 100.00 earns 10.00.
  commission("c1", issued(shop, "invoice", "alice", {line("pen", 1, 10000)}, dated("2026-01-05")), "sam", "percent",
             1000);
  // For an amount the value is the commission itself, 30.00, whatever the invoice comes to.
  commission("c2", issued(shop, "invoice", "alice", {line("pen", 1, 20000)}, dated("2026-02-07")), "ravi", "amount",
             3000);
  // A second sale for Sam at no commission. It still adds 50.00 to his gross, making 150.00, and
  // it is later than INV1, which shows that an agent's documents are listed latest first.
  commission("c3", issued(shop, "invoice", "alice", {line("pen", 1, 5000)}, dated("2026-02-09")), "sam", "amount", 0);

  // Agents by what they earned, largest first; a commission of 0 shows "---".
  EXPECT_EQ(report("moneyCommission", "2026-01-01", "2026-02-28", {},
                   {{"shownBy", "agent"}, {"metrics", {"gross", "amount"}}}),
            "Commission Report\n"
            "Showing For 01-01-2026 To 28-02-2026\n"
            "Agent | Gross Amount (Rs) | Commission (Rs)\n"
            "group: Ravi | 200.00 | 30.00\n"
            "child: INV2 07-02-2026 | 200.00 | 30.00\n"
            "group: Sam | 150.00 | 10.00\n"
            "child: INV3 09-02-2026 | 50.00 | ---\n"
            "child: INV1 05-01-2026 | 100.00 | 10.00\n"
            "total: Total | Rs 350.00 | Rs 40.00\n");
  // By period, the latest first; the commission alone by default.
  EXPECT_EQ(report("moneyCommission", "2026-01-01", "2026-02-28"),
            "Commission Report\n"
            "Showing For 01-01-2026 To 28-02-2026\n"
            "Monthly | Commission (Rs)\n"
            "group: Feb 2026 | 30.00\n"
            "child: Ravi | 30.00\n"
            "child: Sam | ---\n"
            "group: Jan 2026 | 10.00\n"
            "child: Sam | 10.00\n"
            "total: Total | Rs 40.00\n");
}

// Follows partner-owned stock from purchase to sale and splits the takings between partner and
// shop.
TEST_F(MoneyReportsTest, PartnerSalesByPartnerAndByProduct) {
  shop.load(
      "party alice client\n"
      "party acme supplier\n"
      "product gem stock\n"
      "product ore stock\n");
  const std::string cara = partner("Cara", {{"kind", "profit_share"}, {"bp", 5000}});
  // The partner is named on the purchase lines, not on the sale, so the sale must find the owner
  // through the stock. That is why the purchase comes first, both in entry and in date.
  issued(shop, "purchase", "acme", {line("gem", 2, 100, {{"partnerId", cara}}), line("ore", 2, 300, {{"partnerId", cara}})},
         dated("2026-01-02"));
  issued(shop, "invoice", "alice", {line("gem", 2, 1000), line("ore", 1, 500)}, dated("2026-01-03"));
  // Half of the profit is the shop's: gem made 18.00 over its cost, ore 2.00.
  const std::string footer =
      "footer: Sales of the stock your partners own. They are not the shop's sales; the shop's share is in its "
      "Profit & Loss.\n";
  // The partner gets the cost back plus half the profit. Gem sold for 20.00 and cost 2.00, so the
  // shop keeps 9.00 and the partner 11.00. One ore sold for 5.00 and cost 3.00, which gives 1.00
  // and 4.00. The unsold ore counts nowhere.
  const std::string head =
      "Partner Sales\n"
      "Showing For 01-01-2026 To 31-01-2026\n"
      "Partner | Qty Sold | Sales (Rs) | To Pay Partner (Rs) | Shop's Share (Rs)\n";
  // The partner's 15.00 and the shop's 10.00 add up to the sales of 25.00.
  EXPECT_EQ(report("moneyPartnerSales", "2026-01-01", "2026-01-31"),
            head +
                "row: Cara | 3.00 | 25.00 | 15.00 | 10.00\n"
                "total: Total | 3.00 | Rs 25.00 | Rs 15.00 | Rs 10.00\n" +
                footer);
  // By product, the partner's row becomes a group with the same figures. The unit appears only on
  // the product rows, since a sum over products may mix units.
  EXPECT_EQ(report("moneyPartnerSales", "2026-01-01", "2026-01-31", {{"by", "product"}}),
            head +
                "group: Cara | 3.00 | 25.00 | 15.00 | 10.00\n"
                "child: gem | 2.00 pcs | 20.00 | 11.00 | 9.00\n"
                "child: ore | 1.00 pcs | 5.00 | 4.00 | 1.00\n"
                "total: Total | 3.00 | Rs 25.00 | Rs 15.00 | Rs 10.00\n" +
                footer);
  // No partner sales: no rows and no total.
  EXPECT_EQ(report("moneyPartnerSales", "2026-02-01", "2026-02-28"),
            "Partner Sales\n"
            "Showing For 01-02-2026 To 28-02-2026\n"
            "Partner | Qty Sold | Sales (Rs) | To Pay Partner (Rs) | Shop's Share (Rs)\n" +
                footer);
}

TEST_F(MoneyReportsTest, ABadRangeOrNumberIsRefusedAndChangesNothing) {
  shop.load(
      "party alice client\n"
      "party acme supplier\n"
      "product gem stock\n");
  issued(shop, "purchase", "acme", {line("gem", 2, 100)}, dated("2026-01-02"));
  // Leave the product's costs waiting, as a refusal must not bring them up to date.
  shop.db().run("INSERT OR IGNORE INTO stock_cost_dirty (product_id) VALUES ('gem')");
  // The copy is taken after the product is marked, so the mark is part of what must stay
  // unchanged.
  const std::string before = test::everyTable(shop);
  struct Case {
    const char* operation;
    json args;
    const char* key;
  };
  // The cases are a reversed range, a day that doesn't exist, a date without its leading zeros,
  // and a text where a percentage belongs. The last repeats the reversed range through the chart,
  // which takes its range in another form.
  const Case cases[] = {
      {"moneyProfitLoss", args("2026-02-01", "2026-01-31"), "date.invalid"},
      {"moneyTax", args("2026-02-30", ""), "date.invalid"},
      {"moneyCashFlow", args("", "2026-1-5"), "date.invalid"},
      {"moneyWiseProfit", args("2026-01-01", "2026-01-31", {{"lowPercent", "ten"}}), "report.number"},
      {"moneyChart", {{"kind", "periodic"}, {"range", {{"from", "2026-03-01"}, {"to", "2026-02-01"}}}}, "date.invalid"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::errorKey([&] { shop.query(c.operation, c.args); }), c.key) << c.operation << " " << c.args;
  }
  // Compared once after all the refusals, so a write by any of them shows up here.
  EXPECT_EQ(test::everyTable(shop), before);
  // A person without reports.view sees none of them.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "reports.view") throw data::DomainError("permission.denied", "Not allowed: reports.view");
  };
  // Both ends are open, which is a valid range, so the refusal can come only from the permission.
  EXPECT_EQ(test::errorKey([&] { shop.query("moneyCashFlow", args("", "")); }), "permission.denied");
}

}  // namespace
}  // namespace vorn::areas::money_reports::testing
