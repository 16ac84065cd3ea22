/*
 * Checks the area's reports from the outside: most tests fill a shop with documents and payments,
 * ask for a report through the shop's query call and compare it as one block of text. Documents
 * are inserted directly with chosen dates and totals, while most payments go through the shop's
 * own loader. Amounts are entered in hundredths, so 10000 is expected as 100.00. Tests that depend
 * on the current day set the shop's clock before asking. The share calculation and the aging
 * limits are also called directly with tables of cases.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "areas/sales_reports/sales_report_parts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::sales_reports {
namespace {

using nlohmann::json;
using test::errorKey;
using test::TestShop;

// Issued documents with their own dates and totals, one per line:
//   <id> <type> <party> <issue date> <total> [subtotal=] [source=] [due=] [till]
void documents(TestShop& shop, const std::string& text) {
  // Parses one document per line and inserts it as issued, without going through the shop's
  // commands.
  std::istringstream lines(text);
  std::string line;
  int seq = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string id, type, party, date;
    long long total = 0;
    // Skips lines that lack the five leading words, such as the blank first line of each raw
    // string.
    if (!(words >> id >> type >> party >> date >> total)) continue;
    std::map<std::string, std::string> opts;
    for (std::string word; words >> word;) {
      const auto eq = word.find('=');
      // A bare word such as till is stored with the value "1"; a word with an equals sign is split
      // at the first one.
      opts[word.substr(0, eq)] = eq == std::string::npos ? "1" : word.substr(eq + 1);
    }
    // The parameter is a view into opts, which outlives the run call below. An option that was not
    // given becomes NULL.
    const auto opt = [&](const char* key) -> data::Param {
      return opts.contains(key) ? data::Param(std::string_view(opts[key])) : data::Param(nullptr);
    };
    // Counts inserted lines only and starts again at 1 with each call. It also sets created_at
    // apart by one millisecond per line, which keeps documents of the same date in the order
    // written.
    ++seq;
    // The number is the id in capitals, so inv1 appears as INV1 in the reports. The subtotal
    // equals the total unless the line gives its own.
    shop.db().run(
        "INSERT INTO document (id, org_id, type, seq, number, status, party_id, issue_date, due_date, is_pos, "
        "subtotal, total, source_document_id, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, upper(?1), 'issued', ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?12)",
        id, shop.orgId(), type, seq, party, date, opt("due"), opts.contains("till"),
        opts.contains("subtotal") ? std::stoll(opts["subtotal"]) : total, total, opt("source"),
        test::kNewYear2026 + seq);
  }
}

// Null for from or to leaves that end of the range open. The extra arguments are merged at the top
// level, beside id and range.
json report(TestShop& shop, int id, json from, json to, json more = json::object()) {
  json args = {{"id", id}, {"range", {{"from", from}, {"to", to}}}};
  args.update(more);
  return shop.query("reportQuery", args);
}

// A document as one text: title, subtitle, the column labels, then each row's kind and
// cells with its link.
std::string docText(const json& doc) {
  // Flattening the document lets one comparison cover labels, row order, figures and links
  // together.
  std::string out = doc["title"].get<std::string>() + "\n" + doc["subtitle"].get<std::string>() + "\n";
  for (const json& c : doc["columns"]) out += c["label"].get<std::string>() + " | ";
  out += "\n";
  for (const json& r : doc["rows"]) {
    out += r["kind"].get<std::string>() + ":";
    for (const json& cell : r["cells"]) out += " " + cell.get<std::string>() + " |";
    if (r.contains("ref")) out += " ref=" + r["ref"].get<std::string>();
    if (r.contains("drill")) {
      const json& d = r["drill"];
      // Parts missing from the drill print as nothing, so a client's drill over all time reads
      // alice@.. and a period's drill begins with @.
      out += " drill=" + d.value("partyId", std::string()) + d.value("productId", std::string()) + "@" +
             d.value("from", std::string()) + ".." + d.value("to", std::string());
    }
    out += "\n";
  }
  return out;
}

// A shop with a walk-in client (the first party), two clients and a supplier, a few sales,
// a till sale and its return, and their payments.
void salesShop(TestShop& shop) {
  shop.load(R"(
party walkin client
party alice client
party bob client
party acme supplier
method drawer
method swipe kind=bank
)");
  // The walk-in client is the first party made; the shop's own is put aside.
  shop.db().run("UPDATE party SET archived_at = 1 WHERE name = 'Walk-In-Customer'");
  // The earliest creation time makes this party the first one, which is how the walk-in client is
  // recognised.
  shop.db().run("UPDATE party SET created_at = 0 WHERE id = 'walkin'");
  // inv0 is dated before the March to April range used below, and est1 is an estimate; neither may
  // show up as a sale there. ret1 has no till mark of its own and is tied to the till sale only by
  // its source.
  documents(shop, R"(
inv0 invoice alice 2026-02-01 1500
inv1 invoice alice 2026-03-05 10000 subtotal=9000
pos1 invoice walkin 2026-03-06 2000 till
inv2 invoice bob 2026-03-20 5000
ret1 sales_return walkin 2026-04-02 500 source=pos1
inv3 invoice alice 2026-04-10 3000
est1 estimate alice 2026-03-07 9999
pur1 purchase acme 2026-03-08 7000
)");
  // p3 pays the February invoice in March, p4 names no document, p5 is a refund going out, and p7
  // is reversed and must not count.
  shop.load(R"(
payment p1 alice 10000 doc=inv1 on=2026-03-05 method=swipe
payment p2 walkin 2000 doc=pos1 on=2026-03-06 method=drawer
payment p3 alice 1000 doc=inv0 on=2026-03-15 method=drawer
payment p4 bob 2000 on=2026-04-03 method=drawer
payment p5 walkin 500 out doc=ret1 on=2026-04-02 method=drawer
payment p6 acme 7000 out doc=pur1 on=2026-03-08 method=drawer
payment p7 bob 800 on=2026-03-21 reversed
)");
}

// March gross is 9000 + 2000 + 5000 = 16000, using inv1's own subtotal, while its value uses the
// total of 10000 and gives 17000. March payments are 10000 + 2000 + 1000 = 13000, since p3 counts
// by its paid date. April value is 3000 - 500 = 2500.
TEST(SalesPaymentReport, ByTimeWithTheTillsCustomersMerged) {
  TestShop shop;
  salesShop(shop);
  const json answer = report(shop, 5002, "2026-03-01", "2026-04-30");
  // No comparison was asked for, so the answer carries null.
  EXPECT_EQ(answer["compare"], nullptr);
  EXPECT_EQ(docText(answer["doc"]),
            "Sales/Payment Report\n"
            "Showing For 01-03-2026 To 30-04-2026\n"
            "Monthly | Gross Sale (Rs) | Invoice Value (Rs) | Payments (Rs) | \n"
            "group: Mar 2026 | 160.00 | 170.00 | 130.00 | drill=@2026-03-01..2026-03-31\n"
            "child: alice | 90.00 | 100.00 | 110.00 | drill=alice@2026-03-01..2026-04-30\n"
            "child: bob | 50.00 | 50.00 | 0.00 | drill=bob@2026-03-01..2026-04-30\n"
            "child: POS Customers | 20.00 | 20.00 | 20.00 |\n"
            // The till sale's return counts under the till's customers through its source.
            "group: Apr 2026 | 25.00 | 25.00 | 15.00 | drill=@2026-04-01..2026-04-30\n"
            "child: alice | 30.00 | 30.00 | 0.00 | drill=alice@2026-03-01..2026-04-30\n"
            "child: bob | 0.00 | 0.00 | 20.00 | drill=bob@2026-03-01..2026-04-30\n"
            "child: POS Customers | (-) 5.00 | (-) 5.00 | (-) 5.00 |\n"
            "total: Total | 185.00 | 195.00 | 145.00 |\n");
}

// The same data and range as the test before, now grouped by client: the totals of 195.00 and
// 145.00 must come out the same.
TEST(SalesPaymentReport, ByClientWithAdvancesAndEarlierInvoicesPayments) {
  TestShop shop;
  salesShop(shop);
  // Leaving out gross drops its column. With merging off, the till sale and its return appear
  // under the walk-in client by name.
  const json value = {{"shownBy", "client"}, {"mergePos", false}, {"metrics", {"value", "payments"}}};
  EXPECT_EQ(docText(report(shop, 5002, "2026-03-01", "2026-04-30", {{"value", value}})["doc"]),
            "Sales/Payment Report\n"
            "Showing For 01-03-2026 To 30-04-2026\n"
            "Client | Invoice Value (Rs) | Payments (Rs) | \n"
            "group: alice | 130.00 | 110.00 | drill=alice@2026-03-01..2026-04-30\n"
            "child: INV1 | 100.00 | 100.00 | ref=inv1\n"
            "child: INV3 | 30.00 | 0.00 | ref=inv3\n"
            // A payment of the range on an invoice dated before it.
            "child: Other | 0.00 | 10.00 |\n"
            "group: bob | 50.00 | 20.00 | drill=bob@2026-03-01..2026-04-30\n"
            "child: INV2 | 50.00 | 0.00 | ref=inv2\n"
            "child: Advance | 0.00 | 20.00 |\n"
            "group: walkin | 15.00 | 15.00 | drill=walkin@2026-03-01..2026-04-30\n"
            "child: POS1 | 20.00 | 20.00 | ref=pos1\n"
            "child: RET1 | (-) 5.00 | (-) 5.00 | ref=ret1\n"
            "total: Total | 195.00 | 145.00 |\n");
}

// Purchases count money paid out as positive, so the 7000 to the supplier shows without a minus
// sign. The range is open, which is why the supplier's drill has no dates.
TEST(SalesPaymentReport, PurchaseSideFiltersAndComparison) {
  TestShop shop;
  salesShop(shop);
  EXPECT_EQ(docText(report(shop, 5009, nullptr, nullptr, {{"filter", {{"methodId", "drawer"}}}})["doc"]),
            "Purchase/Payment Report\n"
            "All Time. Filtered by Payment Method: drawer\n"
            "Monthly | Gross Purchase (Rs) | Purchase (Rs) | Payments (Rs) | \n"
            "group: Mar 2026 | 70.00 | 70.00 | 70.00 | drill=@2026-03-01..2026-03-31\n"
            "child: acme | 70.00 | 70.00 | 70.00 | drill=acme@..\n"
            "total: Total | 70.00 | 70.00 | 70.00 |\n");

  // April against March: the calendar month before.
  const json compared = report(shop, 5002, "2026-04-01", "2026-04-30", {{"compare", true}});
  // The comparison carries raw amounts rather than printed text. They agree with the month groups
  // of the first test: 2500 and 1500 for April, 17000 and 13000 for March.
  EXPECT_EQ(compared["compare"],
            (json{{"now",
                   {{{"id", "value"}, {"label", "Invoice Value"}, {"value", 2500}},
                    {{"id", "payments"}, {"label", "Payments"}, {"value", 1500}}}},
                  {"before",
                   {{{"id", "value"}, {"label", "Invoice Value"}, {"value", 17000}},
                    {{"id", "payments"}, {"label", "Payments"}, {"value", 13000}}}},
                  {"period", "Mar 2026"}}));
  // All time has nothing to compare with.
  EXPECT_EQ(report(shop, 5002, nullptr, nullptr, {{"compare", true}})["compare"], nullptr);
}

// Three equal amounts floor to 3333 each, 9999 together, and the one point left goes to the first.
// Six equal amounts floor to 1666 each, 9996 together, so the first four get one more.
TEST(TopFive, SharesAddUpToTheWhole) {
  struct Case {
    std::vector<data::Money> amounts;
    std::vector<std::int64_t> shares;
  };
  const Case cases[] = {
      {{1, 1, 1}, {3334, 3333, 3333}},
      {{2, 1}, {6667, 3333}},
      {{500, 300, 200}, {5000, 3000, 2000}},
      {{0, 0}, {0, 0}},
      {{-100, 50}, {0, 0}},             // a total that is not positive
      {{300, -100}, {15000, -5000}},    // a negative amount: each rounded on its own
      {{1, 1, 1, 1, 1, 1}, {1667, 1667, 1667, 1667, 1666, 1666}},
  };
  // The number of amounts is printed on failure to help tell which case broke.
  for (const Case& c : cases) EXPECT_EQ(sharesOf(c.amounts), c.shares) << c.amounts.size();
}

// Client a has 600 less a return of 100, level with b at 500, and the name decides between them.
// Client f adds two invoices to 250 and passes e, whose 200 becomes "Others".
TEST(TopFive, ClientsProductsAndOthers) {
  TestShop shop;
  shop.load("party walkin client\nparty a client\nparty b client\nparty c client\nparty d client\n"
            "party e client\nparty f client\nproduct pen\nproduct ink\n");
  documents(shop, R"(
i1 invoice a 2026-03-01 600
i2 invoice b 2026-03-01 500
i3 invoice c 2026-03-01 400
i4 invoice d 2026-03-01 300
i5 invoice e 2026-03-01 200
i6 invoice f 2026-03-01 100
i7 invoice f 2026-03-02 150
r1 sales_return a 2026-03-03 100
)");
  // The whole is 2150. The shares floor to 9997 in all, and the three points left go to the
  // largest fractions: f at 1162.79, then a and b at 2325.58 each.
  EXPECT_EQ(docText(report(shop, 5004, nullptr, nullptr)["doc"]),
            "Sales by Clients - Top 5\nAll Time\nClient Name | Amount (Rs) | % | \n"
            "row: a | 5.00 | 23.26% | drill=a@..\n"
            "row: b | 5.00 | 23.26% | drill=b@..\n"
            "row: c | 4.00 | 18.60% | drill=c@..\n"
            "row: d | 3.00 | 13.95% | drill=d@..\n"
            "row: f | 2.50 | 11.63% | drill=f@..\n"
            "row: Others | 2.00 | 9.30% |\n");
  EXPECT_EQ(report(shop, 5004, nullptr, nullptr, {{"extra", {{"all", "1"}}}})["doc"]["rows"].size(), 6u);

  // Lines: two units of one product stay one row with the first line's unit; text lines by
  // their first line.
  shop.db().run(
      "INSERT INTO document_line (id, document_id, line_no, product_id, description, unit, qty, rate, net) VALUES "
      "('l1', 'i1', 1, 'pen', 'Pen', 'box', 2000, 100, 200), ('l2', 'i2', 1, 'pen', 'Pen', 'pcs', 1000, 100, 100), "
      "('l3', 'i3', 1, NULL, ' Gift Wrap \nred', NULL, 1000, 100, 100), ('l4', 'i4', 1, NULL, 'gift wrap', NULL, 1000, 100, 100), "
      "('l5', 'r1', 1, 'pen', 'Pen', 'pcs', 1000, 100, 100), ('l6', 'i5', 1, 'ink', 'Ink', 'pcs', 1000, 50, 50)");
  // Quantities are stored in thousandths. Pen is 2000 + 1000 - 1000 returned, shown as 2.00 with
  // the unit of its first line. The two gift wrap lines join although their case, spaces and
  // second line differ. Of 450 in all, 200 floors to 44.44%, and the single point left goes to the
  // first of the two equal rows.
  EXPECT_EQ(docText(report(shop, 5005, nullptr, nullptr)["doc"]),
            "Sales by Products - Top 5\nAll Time\nProduct Name | Qty | Amount (Rs) | % | \n"
            "row: Gift Wrap | 2.00 | 2.00 | 44.45% |\n"
            "row: pen | 2.00 box | 2.00 | 44.44% | drill=pen@..\n"
            "row: ink | 1.00 pcs | 0.50 | 11.11% | drill=ink@..\n");
}

// Covers each way an invoice can fall in or out of the forecast: overdue, due soon, due later, too
// far ahead, without a due date, fully paid, or owed by an archived client.
TEST(Collections, OneBalanceWithCreditsAndDueWindows) {
  TestShop shop;
  shop.clock.ms = test::kNewYear2026 + 60LL * 86400000;  // 2026-03-02
  shop.load("party walkin client\nparty alice client\nparty bob client\nparty gone client archived\n");
  // Seen from 2 March, a3 is overdue, a1 is due tomorrow and b1 in 18 days. a4 is due in 59 days,
  // beyond the last window. b2 is paid in full below, so it adds nothing to bob's overdue column.
  documents(shop, R"(
a1 invoice alice 2026-02-01 10000 due=2026-03-03
a2 invoice alice 2026-02-01 4000
a3 invoice alice 2026-02-01 2500 due=2026-02-20
a4 invoice alice 2026-02-01 1000 due=2026-04-30
b1 invoice bob 2026-02-10 3000 due=2026-03-20
b2 invoice bob 2026-02-10 3000 due=2026-03-01
cn1 credit_note alice 2026-02-15 3000
g1 invoice gone 2026-02-01 900 due=2026-02-02
)");
  shop.load("payment p1 alice 2000 doc=a1 on=2026-02-10\npayment p2 bob 3000 doc=b2 on=2026-02-11\n");
  // Puts the whole credit note against a1, leaving 10000 - 2000 - 3000 = 5000 open on it.
  shop.db().run("INSERT INTO credit_allocation (id, org_id, credit_note_id, invoice_id, amount, created_at) "
                "VALUES ('ca1', ?1, 'cn1', 'a1', 3000, 0)",
                shop.orgId());
  EXPECT_EQ(docText(report(shop, 5030, nullptr, nullptr)["doc"]),
            "Collections Forecast\nDue as on 02-03-2026\n"
            "Client Name | Overdue | Next 7 Days | 8 to 30 Days | Total | \n"
            // 10000 less 2000 paid less 3000 of the credit note due tomorrow; no due date and
            // beyond 30 days left out.
            "row: alice | 25.00 | 50.00 | --- | Rs 75.00 | drill=alice@..\n"
            "row: bob | --- | --- | 30.00 | Rs 30.00 | drill=bob@..\n"
            "total: Total | 25.00 | 50.00 | 30.00 | Rs 105.00 |\n");
}

// The balance carries on from period to period: 2000 at the opening, then 2000 + 2000 - 1500 =
// 2500 in February, where the return has already lowered the invoices from 3000 to 2000.
TEST(SalesHistory, RunningBalanceByPeriodFromTheOpening) {
  TestShop shop;
  shop.clock.ms = test::kNewYear2026 + 73LL * 86400000;  // Sunday 2026-03-15
  shop.load("party alice client\nparty bob client\n");
  shop.db().run("UPDATE party SET opening_balance = 1000 WHERE id = 'alice'");
  // b9 is dated after the range and must not reach any row. a1 is dated before it and is felt only
  // through the opening balance.
  documents(shop, R"(
a1 invoice alice 2025-12-20 5000
a2 invoice alice 2026-02-10 3000
r1 sales_return alice 2026-02-12 1000
b1 invoice bob 2026-03-05 2000
b9 invoice bob 2026-04-05 9999
)");
  shop.load("payment p1 alice 4000 on=2025-12-28\npayment p2 alice 1500 on=2026-02-20\n"
            "payment p3 bob 100 out on=2026-03-06\npayment p4 bob 700 on=2026-03-07 reversed\n");
  // March ends at 2500 + 2000 + 100 - 500 = 4100: the refund raises what is owed and the write-off
  // lowers it. The payments column shows the refund alone, as -100.
  shop.db().run("INSERT INTO payment (id, org_id, party_id, direction, kind, amount, paid_on, created_at) "
                "VALUES ('w1', ?1, 'alice', 'in', 'writeoff', 500, '2026-03-01', 0)",
                shop.orgId());
  // Opening: 1000 and what December left (5000 - 4000).
  EXPECT_EQ(docText(report(shop, 5006, "2026-01-01", "2026-03-31")["doc"]),
            "History of Sales/Payment\nShowing For 01-01-2026 To 31-03-2026\n"
            "Sr.No. | Monthly | Invoices | Payments | Balance | \n"
            "row: 1 | Jan 2026 | 0.00 | 0.00 | 20.00 | drill=@2026-01-01..2026-01-31\n"
            "row: 2 | Feb 2026 | 20.00 | 15.00 | 25.00 | drill=@2026-02-01..2026-02-28\n"
            // The refund counts against the payments, the write-off only in the balance.
            "row: 3 | Mar 2026 | 20.00 | (-) 1.00 | 41.00 | drill=@2026-03-01..2026-03-31\n"
            "total:  | Total | 40.00 | 14.00 | 41.00 |\n");
  // For bob alone nothing is carried in, so the balance is 2000 + 100 = 2100. The drill ends on 10
  // March, because the month is cut to the range asked for.
  const json bob = report(shop, 5006, "2026-03-01", "2026-03-10", {{"extra", {{"partyId", "bob"}}}})["doc"];
  EXPECT_EQ(bob["rows"][0]["cells"], (json{"1", "Mar 2026", "20.00", "(-) 1.00", "21.00"}));
  EXPECT_EQ(bob["rows"][0]["drill"], (json{{"side", "sales"}, {"partyId", "bob"}, {"from", "2026-03-01"}, {"to", "2026-03-10"}}));
  // All time: the last 13 weeks up to this one.
  const json weeks = report(shop, 5006, nullptr, nullptr, {{"extra", {{"by", "week"}}}})["doc"];
  // Thirteen weeks and the total row. Weeks run from Monday to Sunday, and the clock stands on the
  // Sunday that closes the last one.
  ASSERT_EQ(weeks["rows"].size(), 14u);
  EXPECT_EQ(weeks["rows"][0]["cells"][1], "15 Dec - 21 Dec 2025");
  EXPECT_EQ(weeks["rows"][12]["cells"][1], "09 Mar - 15 Mar 2026");
  EXPECT_EQ(weeks["subtitle"], "Showing For 15-12-2025 To 15-03-2026");
}

// inv1 carries an overall discount, shipping and a round-off, each of which needs a row of its
// own; inv2 has just a line discount and stays a single row.
TEST(DetailedSales, EveryLineWithTheDocumentsOwnRows) {
  TestShop shop;
  shop.load("party alice client\nparty bob client\nproduct pen\nproduct ink\n");
  shop.db().run("UPDATE product SET code = 'P-1' WHERE id = 'pen'");
  documents(shop, "inv1 invoice alice 2026-03-01 2000\ninv2 invoice bob 2026-03-02 1000\n");
  // The amount of 0.80 on the "Overall Invoice" row is what 180 of exclusive tax less 100 of
  // discount comes to.
  shop.db().run("UPDATE document SET discount_total = 100, exclusive_tax_total = 180, shipping = 50, adjustment = -3 "
                "WHERE id = 'inv1'");
  shop.db().run(
      "INSERT INTO document_line (id, document_id, line_no, product_id, description, unit, qty, rate, amount, discount, "
      "taxable, tax, net) VALUES ('l1', 'inv1', 1, 'pen', 'Pen', 'pcs', 2000, 500, 1000, 0, 1000, 100, 1100), "
      "('l2', 'inv1', 2, NULL, 'Gift wrap', NULL, 1000, 200, 200, 20, 180, 0, 180), "
      "('l3', 'inv2', 1, 'ink', 'Ink', 'pcs', 1000, 1000, 1000, 100, 900, 0, 900)");
  const json doc = report(shop, 5008, nullptr, nullptr)["doc"];
  EXPECT_EQ(docText(doc),
            "Detailed Sales Report\nAll Time\n"
            "Date | Invoice Number | Customer | Product Name | Product Code | Quantity | Rate | Discount | Taxable | Tax | "
            "Amount After Tax | \n"
            // With an overall discount the lines show their amounts before it, and the
            // document's own row carries the discount and the tax.
            "row: 01-03-2026 | INV1 | alice | pen | P-1 | 2.00 pcs | 5.00 | 0.00 | 10.00 | 0.00 | 10.00 | ref=inv1\n"
            "row: 01-03-2026 | INV1 | alice | Gift wrap | - | 1.00 | 2.00 | 0.00 | 2.00 | 0.00 | 2.00 | ref=inv1\n"
            "row: 01-03-2026 | INV1 | alice | Overall Invoice | - | - | - | 1.00 | 0.00 | 1.00 | 0.80 | ref=inv1\n"
            "row: 01-03-2026 | INV1 | alice | Shipping Charges | - | - | - | 0.00 | 0.00 | 0.00 | 0.50 | ref=inv1\n"
            "row: 01-03-2026 | INV1 | alice | Amount RoundOff | - | - | - | 0.00 | 0.00 | 0.00 | (-) 0.03 | ref=inv1\n"
            "row: 02-03-2026 | INV2 | bob | ink | - | 1.00 pcs | 10.00 | 1.00 | 9.00 | 0.00 | 9.00 | ref=inv2\n");
  EXPECT_TRUE(doc["landscape"]);
  // Marks the fourth cell of that row, the one reading "Overall Invoice".
  EXPECT_EQ(doc["rows"][2]["strong"], (json{3}));
  // This test leaves the clock alone, so the footer shows the shop's starting day.
  EXPECT_EQ(doc["footer"], (json{"Date : 01-01-2026"}));
  // A product chooses the documents; each shows all its lines.
  EXPECT_EQ(report(shop, 5008, nullptr, nullptr, {{"filter", {{"productId", "pen"}}}})["doc"]["rows"].size(), 5u);
  // Ink picks inv2 with its one line. Pen, above, picks inv1 with two lines and three rows of its
  // own, although just one of those lines is for pen.
  EXPECT_EQ(report(shop, 5008, nullptr, nullptr, {{"filter", {{"productId", "ink"}}}})["doc"]["rows"].size(), 1u);
  // Without discounts and taxes those columns are left out.
  const json plain = report(shop, 5008, "2026-03-02", "2026-03-02")["doc"];
  // The report before this update still had a line discount and so kept its Discount column. Once
  // the discount is zero that column goes too, leaving eight, and the last one is headed plain
  // "Amount".
  shop.db().run("UPDATE document_line SET discount = 0 WHERE id = 'l3'");
  const json bare = report(shop, 5008, "2026-03-02", "2026-03-02")["doc"];
  EXPECT_EQ(plain["columns"].size(), 9u);
  ASSERT_EQ(bare["columns"].size(), 8u);
  EXPECT_EQ(bare["columns"][7]["label"], "Amount");
}

// Ages run from the issue date to 2 March: a1 is 10 days old, a3 is 46 and c1 is 121, one for each
// bucket. An opening balance has no such date and counts as long overdue.
TEST(InvoiceAging, BucketsByDaysWithOpeningBalancesAndCredits) {
  TestShop shop;
  shop.clock.ms = test::kNewYear2026 + 60LL * 86400000;  // 2026-03-02
  shop.load("party walkin client\nparty alice client\nparty bob client\nparty cara client\nparty dan client\n");
  shop.db().run("UPDATE party SET opening_balance = CASE id WHEN 'alice' THEN 700 WHEN 'bob' THEN -400 END "
                "WHERE id IN ('alice', 'bob')");
  // dan has no documents, payments or opening balance, and so no row is expected.
  documents(shop, R"(
a1 invoice alice 2026-02-20 10000
a3 invoice alice 2026-01-15 2500
cn1 credit_note alice 2026-02-21 3000
c1 invoice cara 2025-11-01 1000
)");
  // With this payment and the credit below, a1 keeps 10000 - 2000 - 3000 = 5000. Alice's total is
  // then 5000 + 2500 + 700 = 8200.
  shop.load("payment p1 alice 2000 doc=a1 on=2026-02-21\n");
  shop.db().run("INSERT INTO credit_allocation (id, org_id, credit_note_id, invoice_id, amount, created_at) "
                "VALUES ('ca1', ?1, 'cn1', 'a1', 3000, 0)",
                shop.orgId());
  const std::string head =
      "Invoice Aging\nShowing For - To 02-03-2026\n"
      "Client Name | Normal due\n( <30 Days ) | Overdue\n( 30-60 Days ) | Long overdue after\n( >60 Days ) | Total | \n";
  // One balance with the collections forecast: 10000 less 2000 paid less the 3000 of the
  // credit note, which is then used up and no credit of its own.
  EXPECT_EQ(docText(report(shop, 5007, nullptr, nullptr)["doc"]),
            head +
                "row: alice | 50.00 | 25.00 | 7.00 | Rs 82.00 | drill=alice@..\n"
                // A negative opening balance is a credit: listed, but no bucket.
                "row: bob | - | - | - | Rs 0.00 | drill=bob@..\n"
                "row: cara | - | - | 10.00 | Rs 10.00 | drill=cara@..\n"
                "total: Total | 50.00 | 25.00 | 17.00 | Rs 92.00 |\n");

  struct Case {
    json saved;
    long long first, second;
  };
  // One unusable value discards the pair: a first limit of 60 above a second of 30, a zero, a
  // fraction or a number held as text each bring back 30 and 60 together.
  const Case limits[] = {
      {json::object(), 30, 60},
      {{{"firstUntil", 5}, {"secondUntil", 50}}, 5, 50},
      {{{"firstUntil", 60}, {"secondUntil", 30}}, 30, 60},
      {{{"firstUntil", 0}, {"secondUntil", 30}}, 30, 60},
      {{{"firstUntil", 7.5}, {"secondUntil", 30}}, 30, 60},
      {{{"firstUntil", "7"}, {"secondUntil", 30}}, 30, 60},
  };
  for (const Case& c : limits) {
    const AgingLimits seen = agingLimits(c.saved);
    EXPECT_EQ(seen.first, c.first) << c.saved.dump();
    EXPECT_EQ(seen.second, c.second) << c.saved.dump();
  }
  // With limits of 5 and 50 days, alice's invoices of 10 and 46 days both fall in the middle
  // bucket, 5000 + 2500 = 7500, and her total does not change.
  shop.command("reportPrefSave", {{"id", 5007}, {"patch", {{"firstUntil", 5}, {"secondUntil", 50}}}});
  const json doc = report(shop, 5007, nullptr, nullptr)["doc"];
  EXPECT_EQ(doc["columns"][1]["label"], "Normal due\n( <5 Days )");
  EXPECT_EQ(doc["rows"][0]["cells"], (json{"alice", "-", "75.00", "7.00", "Rs 82.00"}));
}

// The limit counts the day itself: alice's 90 days are enough for the list, bob's 89 are not.
TEST(InactiveCustomers, DaysSinceTheLastInvoiceWithoutTheWalkIn) {
  TestShop shop;
  shop.clock.ms = test::kNewYear2026 + 120LL * 86400000;  // 2026-05-01
  shop.load("party counter client\nparty alice client\nparty bob client\nparty cara client\nparty dan client\n");
  // The walk-in client is the first party made, whatever it is called now.
  shop.db().run("UPDATE party SET created_at = 0, name = 'Regular Customer' WHERE id = 'counter'");
  // cara's return on 2 June brings her sales to zero but does not move her last purchase from 1
  // June. dan has a credit note and no invoice, so there is no last purchase to count from.
  documents(shop, R"(
w1 invoice counter 2025-01-01 100
a1 invoice alice 2026-01-31 5000
b1 invoice bob 2026-02-01 7000
c1 invoice cara 2025-06-01 1000
c2 sales_return cara 2025-06-02 1000
d1 credit_note dan 2025-01-01 100
)");
  // alice's last invoice is exactly 90 days old; bob's 89.
  EXPECT_EQ(docText(report(shop, 5034, nullptr, nullptr)["doc"]),
            "Inactive Customers\nNo purchase in 90 days, as on 01-05-2026\n"
            "Customer Name | Last Purchase | Days Ago | Total Sales (Rs) | \n"
            "row: cara | 01-06-2025 | 334 | 0.00 | drill=cara@..\n"
            "row: alice | 31-01-2026 | 90 | 50.00 | drill=alice@..\n");
  // Asking for 30 days brings in bob at 89. The tab changes the title too, and cara, at 334 days,
  // is not in this list.
  EXPECT_EQ(docText(report(shop, 5034, nullptr, nullptr, {{"extra", {{"tab", "winBack"}, {"days", "30"}}}})["doc"]),
            "Win Back List\nNo purchase in 30 days, as on 01-05-2026\n"
            "Customer Name | Last Purchase | Days Ago | Total Sales (Rs) | \n"
            "row: bob | 01-02-2026 | 89 | 70.00 | drill=bob@..\n"
            "row: alice | 31-01-2026 | 90 | 50.00 | drill=alice@..\n");
  // A saved choice is used when none is asked; one out of range is not.
  shop.command("reportPrefSave", {{"id", 5034}, {"patch", {{"days", 365}}}});
  // Even cara's 334 days fall short of the saved 365. An empty list has no total row either.
  EXPECT_EQ(report(shop, 5034, nullptr, nullptr)["doc"]["rows"].size(), 0u);
  // 4000 days is refused as a choice, and the saved 365 is used in its place.
  EXPECT_EQ(report(shop, 5034, nullptr, nullptr, {{"extra", {{"days", "4000"}}}})["doc"]["subtitle"],
            "No purchase in 365 days, as on 01-05-2026");
}

// Balances here come from documents and payments over all time. Bob's is 700 opening + 5000 - 2000
// = 3700.
TEST(Ledger, BalancesFromDocumentsAndPayments) {
  TestShop shop;
  salesShop(shop);
  shop.db().run("UPDATE party SET opening_balance = 700 WHERE id = 'bob'");
  documents(shop, "cn1 credit_note alice 2026-04-20 400\n");
  // The Unpaid column reads open invoices out of all invoices. Alice still owes on inv0, paid 1000
  // of 1500, and on inv3, hence 2/3. Bob's payment names no invoice, so it lowers his balance
  // while INV2 stays unpaid.
  EXPECT_EQ(docText(report(shop, 5001, nullptr, nullptr)["doc"]),
            "Transaction History/Ledger\nAll Time\nClient Name | Unpaid | Balance | \n"
            // alice: 1500 + 10000 + 3000 - 400 - 10000 - 1000.
            "row: alice | 2/3 | Rs 31.00 | ref=alice\n"
            "row: bob | 1/1 | Rs 37.00 | ref=bob\n"
            // The walk-in client: its till sale paid, its return refunded; no link.
            "row: walkin | 0/1 | Rs 0.00 |\n"
            "total: Net Balance |  | Rs 68.00 |\n");
  // The search ignores case; the two rows are alice and the net balance.
  EXPECT_EQ(report(shop, 5001, nullptr, nullptr, {{"extra", {{"search", "ALI"}}}})["doc"]["rows"].size(), 2u);
  const json suppliers = report(shop, 5001, nullptr, nullptr, {{"extra", {{"kind", "supplier"}}}})["doc"];
  EXPECT_EQ(suppliers["rows"][0]["cells"], (json{"acme", "0/1", "Rs 0.00"}));

  // Without purchases.manage the suppliers' ledger is the clients'.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "purchases.manage") throw data::DomainError("permission.denied", "Not allowed");
  };
  EXPECT_EQ(report(shop, 5001, nullptr, nullptr, {{"extra", {{"kind", "supplier"}}}})["doc"]["columns"][0]["label"],
            "Client Name");
}

TEST(ReportQuery, RefusalsAndFilterDialogs) {
  TestShop shop;
  salesShop(shop);
  // An unknown number and a range that ends before it starts are refused under different keys.
  EXPECT_EQ(errorKey([&] { report(shop, 5003, nullptr, nullptr); }), "report.unknown");
  EXPECT_EQ(errorKey([&] { report(shop, 5002, "2026-03-10", "2026-03-01"); }), "date.invalid");
  // 5030 is a real report, but it has no filter dialog, so asking for its spec is refused like an
  // unknown one.
  EXPECT_EQ(errorKey([&] { shop.query("reportSpec", {{"id", 5030}}); }), "report.unknown");

  const json spec = shop.query("reportSpec", {{"id", 5002}});
  // These are the defaults before any choice is saved; the till merge is on for sales.
  EXPECT_EQ(spec["defaults"],
            (json{{"groupBy", "month"}, {"shownBy", "time"}, {"mergePos", true}, {"metrics", {"gross", "value", "payments"}}}));
  EXPECT_EQ(spec["spec"]["shownBy"].size(), 2u);
  // Switching the setting on adds the category view as a third choice, after time and client.
  shop.setSetting("clientCategories", true);
  EXPECT_EQ(shop.query("reportSpec", {{"id", 5002}})["spec"]["shownBy"][2]["value"], "category");
  EXPECT_FALSE(shop.query("reportSpec", {{"id", 5009}})["spec"].contains("mergePos"));

  // A cashier without reports.view is refused by the worker, whatever the page shows.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "reports.view") throw data::DomainError("permission.denied", "Not allowed");
  };
  // Running a report and asking for its dialog are both refused without the permission.
  EXPECT_EQ(errorKey([&] { report(shop, 5002, nullptr, nullptr); }), "permission.denied");
  EXPECT_EQ(errorKey([&] { shop.query("reportSpec", {{"id", 5002}}); }), "permission.denied");
}

}  // namespace
}  // namespace vorn::areas::sales_reports
