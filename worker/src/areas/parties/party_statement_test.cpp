// A party's statement and insight on a real shop file: the order of the entries, the
// opening of a period, what raises and lowers the balance, the printed rows, the credit
// card and the returns share.
#include <gtest/gtest.h>

#include "data/display_format.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::parties {
namespace {

using nlohmann::json;
using test::errorKey;

// Parties are made through the partyCreate command, while documents and payments are written
// straight into their tables, so a test picks their ids, dates and creation times itself. The
// statement is read through the query, as a list of raw amounts (entries) or as printed cells
// (rows).
class PartyStatement : public ::testing::Test {
 protected:
  // The printed texts compared below hang on this format: 2026-01-10 reads 10-01-2026 and 1000000
  // reads Rs 10,000.00.
  void SetUp() override { data::applyDisplayFormat("symbol", "comma3", "DD-MM-YYYY"); }

  // The opening balance, like the other amounts here, is in hundredths: 1000 prints as 10.00.
  std::string add(const std::string& kind, const std::string& name, std::int64_t opening = 0) {
    return shop.command("partyCreate", {{"kind", kind}, {"name", name}, {"openingBalance", opening}})["id"];
  }
  // A document as issuing leaves it (a draft when `status` says so), made at `created`.
  void doc(const std::string& id, const std::string& type, const std::string& party,
           const std::string& date, std::int64_t total, std::int64_t created,
           const char* status = "issued", const char* source = nullptr) {
    // The number is made from the id, so an expected line such as N-inv1 points straight at its
    // row. `created` fills both timestamps and decides the order among documents of one day. No
    // document lines are written: the total stands on its own.
    shop.db().run(
        "INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, total, "
        "source_document_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)",
        id, shop.orgId(), type, "N-" + id, status, party, date, total,
        source ? data::Param(std::string_view(source)) : data::Param(nullptr), created);
  }
  void pay(const std::string& id, const std::string& party, std::int64_t amount, const std::string& date,
           std::int64_t created, const char* direction = "in", const char* kind = "receipt",
           const char* docId = nullptr, bool reversed = false) {
    // The method comes from the fixture's `method` at the time of the call, so a test sets it
    // before the payments that need it; empty is stored as null. A reversed payment differs from a
    // standing one just in having `reversed_at` filled.
    shop.db().run(
        "INSERT INTO payment (id, org_id, document_id, party_id, direction, kind, method_id, amount, "
        "paid_on, voucher_no, reversed_at, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
        id, shop.orgId(), docId ? data::Param(std::string_view(docId)) : data::Param(nullptr), party,
        direction, kind, method.empty() ? data::Param(nullptr) : data::Param(std::string_view(method)), amount, date, "V-" + id,
        reversed ? data::Param(created) : data::Param(nullptr), created);
  }
  // One page of the statement; `after` the cursor of the last row of the page before.
  json statement(const std::string& kind, const std::string& id, json range = nullptr, int limit = 500,
                 json after = nullptr) {
    // A null range or cursor is left out of the arguments, which asks for all time or for the
    // first page. The default limit of 500 is far above what these tests write, so one page then
    // holds the whole statement.
    json args = {{"kind", kind}, {"id", id}, {"limit", limit}};
    if (!range.is_null()) args["range"] = std::move(range);
    if (!after.is_null()) args["after"] = std::move(after);
    return shop.query("partyStatement", args);
  }
  // The whole statement read in pages of `limit`: the first page with the rows of them all.
  json allPages(const std::string& kind, const std::string& id, json range, int limit) {
    // `first` gathers the rows of the later pages and keeps its own figures and frame, so the
    // result has the shape of a single long page and can go through entries() and rows() like one.
    json first = statement(kind, id, range, limit);
    json page = first;
    while (page["more"] == true) {
      // The cursor is that of the last row received, and the next page starts strictly after it.
      // `more` is set only when a page is full, so with a limit of 1 or more there is a last row
      // to take it from.
      page = statement(kind, id, range, limit, page["rows"].back()["cursor"]);
      EXPECT_EQ(page["statement"], first["statement"]) << "every page carries the same figures";
      for (const json& row : page["rows"]) first["rows"].push_back(row);
    }
    return first;
  }
  // "date reference debit credit balance" per entry.
  static std::string entries(const json& page) {
    // Raw hundredths and ISO dates, so these comparisons do not depend on the display format.
    std::string out;
    for (const json& e : page["rows"]) {
      out += e["date"].get<std::string>() + " " + e["reference"].get<std::string>() + " " +
             std::to_string(e["debit"].get<std::int64_t>()) + " " +
             std::to_string(e["credit"].get<std::int64_t>()) + " " +
             std::to_string(e["balance"].get<std::int64_t>()) + "\n";
    }
    return out;
  }
  // The report as the tab shows it: the frame's opening row, a row per entry, then the
  // frame's total and balance rows.
  static std::string rows(const json& page) {
    std::string out;
    const auto line = [&out](const std::string& kind, const json& cells) {
      out += kind;
      for (const json& c : cells) out += " | " + c.get<std::string>();
      out += "\n";
    };
    // The frame holds no entries: its first row is the opening and the others close the report, so
    // the entries' cells go in between. For a result of allPages this is the first page's frame
    // around the rows of all its pages.
    const json& frame = page["doc"]["rows"];
    line(frame[0]["kind"], frame[0]["cells"]);
    for (const json& e : page["rows"]) line("row", e["cells"]);
    for (std::size_t i = 1; i < frame.size(); ++i) line(frame[i]["kind"], frame[i]["cells"]);
    return out;
  }

  // The test framework builds a new fixture for each test, so each starts with its own shop and an
  // empty `method`.
  test::TestShop shop;
  std::string method;
};

TEST_F(PartyStatement, ListsAClientsEntriesInDateOrderWithTheirRunningBalance) {
  const std::string ann = add("client", "Ann", 1000);
  const std::string other = add("client", "Other");
  shop.load("method Transfer kind=bank");
  // From here on pay() stores this method, and the printed reference of a payment shows it in
  // brackets.
  method = "Transfer";
  // The payment of 10 January was made before the invoice of that day: the invoice still
  // comes first.
  pay("p1", ann, 2000, "2026-01-10", 100);
  doc("inv1", "invoice", ann, "2026-01-10", 5000, 200);
  // The return and the credit note made from it carry the same 700. The statement lists the credit
  // note alone, taking 4000 to 3300; listing both would lower the balance twice.
  doc("ret1", "sales_return", ann, "2026-01-12", 700, 300, "issued", "inv1");
  doc("cn1", "credit_note", ann, "2026-01-12", 700, 301, "issued", "ret1");
  pay("r1", ann, 300, "2026-01-15", 400, "out");        // a refund raises the balance
  // A write-off lowers the balance as a receipt does, 3600 to 3400. Its printed reference says
  // Write-Off, although the row also has the method Transfer.
  pay("w1", ann, 200, "2026-01-16", 500, "in", "writeoff", "inv1");
  // This and the next two rows must leave no trace: a reversed payment, a draft and another
  // client's invoice. Any of them counted would shift the totals and the closing balance below.
  pay("gone", ann, 999, "2026-01-16", 600, "in", "receipt", nullptr, true);
  doc("draft", "invoice", ann, "2026-01-17", 800, 700, "draft");
  doc("elsewhere", "invoice", other, "2026-01-10", 4000, 800);

  const json all = statement("client", ann);
  ASSERT_FALSE(all.is_null());
  const json& s = all["statement"];
  EXPECT_EQ(s["opening"], 1000);
  EXPECT_EQ(all["more"], false);
  EXPECT_EQ(entries(all),
            "2026-01-10 N-inv1 5000 0 6000\n"
            "2026-01-10 V-p1 0 2000 4000\n"
            "2026-01-12 N-cn1 0 700 3300\n"
            "2026-01-15 V-r1 300 0 3600\n"
            "2026-01-16 V-w1 0 200 3400\n");
  // 5000 of the invoice and 300 of the refund. With credits of 2000 + 700 + 200 = 2900, the
  // closing is 1000 + 5300 − 2900 = 3400.
  EXPECT_EQ(s["debitTotal"], 5300);
  EXPECT_EQ(s["creditTotal"], 2900);
  EXPECT_EQ(s["closing"], 3400);
  // Row 1 is p1, a receipt that names no document.
  EXPECT_EQ(all["rows"][1]["advance"], true);
  EXPECT_EQ(all["rows"][4]["paymentKind"], "writeoff");
  EXPECT_EQ(rows(all),
            "row | Opening Balance |  |  | 10.00\n"
            "row | 10-01-2026 N-inv1 | 50.00 |  | 60.00\n"
            "row | 10-01-2026 V-p1 (Transfer) |  | 20.00 | 40.00\n"
            "row | 12-01-2026 N-cn1 |  | 7.00 | 33.00\n"
            "row | 15-01-2026 V-r1 (Transfer) | 3.00 |  | 36.00\n"
            "row | 16-01-2026 V-w1 (Write-Off) |  | 2.00 | 34.00\n"
            "total | Total | 53.00 | 29.00 | \n"
            "summary | Balance |  |  | 34.00\n");
  EXPECT_EQ(all["doc"]["title"], "Ann - Transaction History/Ledger");

  // A period opens on everything before it.
  const json middle = statement("client", ann, {{"from", "2026-01-12"}, {"to", "2026-01-15"}});
  // 1000 + 5000 − 2000: the party's own opening balance and the two entries of 10 January. Both
  // ends of the range belong to the period, as the entries of the 12th and the 15th show.
  EXPECT_EQ(middle["statement"]["opening"], 4000);
  EXPECT_EQ(entries(middle), "2026-01-12 N-cn1 0 700 3300\n2026-01-15 V-r1 300 0 3600\n");
  EXPECT_EQ(middle["doc"]["subtitle"], "Showing For 12-01-2026 To 15-01-2026");

  // A period after every entry: nothing listed, opening and closing the all-time balance.
  const json after = statement("client", ann, {{"from", "2026-02-01"}, {"to", "2026-02-28"}});
  EXPECT_EQ(after["rows"], json::array());
  EXPECT_EQ(after["statement"]["opening"], 3400);
  EXPECT_EQ(after["statement"]["closing"], 3400);
}

TEST_F(PartyStatement, ASuppliersPurchasesRaiseAndItsReturnsAndPaymentsOutLower) {
  const std::string acme = add("supplier", "Acme");
  doc("pur1", "purchase", acme, "2026-03-01", 9000, 100);
  // Unlike a client's sales return, which counts through its credit note, a purchase return lowers
  // the balance by itself: 9000 to 8000.
  doc("pr1", "purchase_return", acme, "2026-03-02", 1000, 200);
  // Directions are mirrored against a client: money out lowers what is owed to the supplier, and
  // money in raises it, 3000 to 3400.
  pay("o1", acme, 5000, "2026-03-03", 300, "out");
  pay("back", acme, 400, "2026-03-04", 400, "in");  // the supplier pays something back
  const json s = statement("supplier", acme);
  EXPECT_EQ(entries(s),
            "2026-03-01 N-pur1 9000 0 9000\n"
            "2026-03-02 N-pr1 0 1000 8000\n"
            "2026-03-03 V-o1 0 5000 3000\n"
            "2026-03-04 V-back 400 0 3400\n");
  EXPECT_EQ(s["doc"]["columns"][1]["label"], "Purchase");
  EXPECT_EQ(s["doc"]["columns"][2]["label"], "Payments Paid");
  EXPECT_EQ(s["doc"]["columns"][3]["label"], "Balance Payables");
}

TEST_F(PartyStatement, RefusesABadRangeAndAnswersNothingForAnotherPartyOrKind) {
  const std::string ann = add("client", "Ann");
  // A day the calendar does not have, a date in another form and a start after the end: all three
  // get the same error key.
  for (const json& range : {json{{"from", "2026-02-30"}}, json{{"to", "26-01-01"}},
                            json{{"from", "2026-03-02"}, {"to", "2026-03-01"}}}) {
    EXPECT_EQ(errorKey([&] { statement("client", ann, range); }), "date.invalid") << range.dump();
  }
  // Ann exists, but as a client. The statement query answers null for a wrong kind just as for an
  // unknown id, and raises no error.
  EXPECT_TRUE(statement("supplier", ann).is_null());
  EXPECT_TRUE(statement("client", "nobody").is_null());
  const json trend = {{"by", "month"}, {"count", 6}};
  // The insight query answers null in the same case, while its file form, asked next for an
  // unknown party, raises party.not_found.
  EXPECT_TRUE(shop.query("partyInsight", {{"kind", "supplier"}, {"id", ann}, {"today", "2026-03-01"},
                                          {"trend", trend}})
                  .is_null());
  EXPECT_EQ(errorKey([&] {
              shop.query("partyInsightFile", {{"kind", "client"}, {"id", "nobody"}, {"today", "2026-03-01"},
                                              {"trend", trend}});
            }),
            "party.not_found");
  EXPECT_EQ(errorKey([&] {
              shop.query("partyInsight", {{"kind", "client"}, {"id", ann}, {"today", "2026-13-01"},
                                          {"trend", trend}});
            }),
            "date.invalid");
}

TEST_F(PartyStatement, PagesReadAfterEachOtherMakeTheWholeStatementWithItsBalances) {
  const std::string ann = add("client", "Ann", 1000);
  // 10 January holds two invoices and three payments made in another order than they are
  // listed: documents first, each kind by when it was made.
  doc("a", "invoice", ann, "2026-01-05", 1000, 50);
  // The creation times run against the listed order on purpose: p2 was made at 5 and p1 at 10,
  // before both invoices of the day (20 and 30), yet they come after them.
  pay("p1", ann, 300, "2026-01-10", 10);
  doc("b", "invoice", ann, "2026-01-10", 2000, 30);
  doc("c", "invoice", ann, "2026-01-10", 500, 20);
  pay("p2", ann, 100, "2026-01-10", 5);
  pay("r1", ann, 50, "2026-01-10", 40, "out");
  doc("cn", "credit_note", ann, "2026-01-11", 400, 60);
  pay("p3", ann, 200, "2026-01-11", 61);
  doc("d", "invoice", ann, "2026-01-12", 700, 70);
  doc("e", "invoice", ann, "2026-02-01", 999, 80);

  const json whole = statement("client", ann);
  EXPECT_EQ(entries(whole),
            "2026-01-05 N-a 1000 0 2000\n"
            "2026-01-10 N-c 500 0 2500\n"
            "2026-01-10 N-b 2000 0 4500\n"
            "2026-01-10 V-p2 0 100 4400\n"
            "2026-01-10 V-p1 0 300 4100\n"
            "2026-01-10 V-r1 50 0 4150\n"
            "2026-01-11 N-cn 0 400 3750\n"
            "2026-01-11 V-p3 0 200 3550\n"
            "2026-01-12 N-d 700 0 4250\n"
            "2026-02-01 N-e 999 0 5249\n");

  // Every page size puts its breaks somewhere else: between two invoices of a day, between a
  // day's invoices and its payments, between its payments, across days.
  const json ranges[] = {nullptr,
                         {{"from", "2026-01-10"}, {"to", "2026-01-12"}},
                         {{"from", "2026-01-10"}, {"to", "2026-01-10"}},
                         {{"from", "2026-01-11"}},
                         {{"to", "2026-01-10"}}};
  for (const json& range : ranges) {
    const json one = statement("client", ann, range);
    // This unpaged answer is the yardstick for the pages below, so it must be complete.
    EXPECT_EQ(one["more"], false);
    for (const int limit : {1, 2, 3, 4}) {
      const json paged = allPages("client", ann, range, limit);
      // The balance is part of each compared line, so a page that brought forward a wrong balance
      // fails here even when it lists the right entries.
      EXPECT_EQ(entries(paged), entries(one)) << range.dump() << " in pages of " << limit;
      EXPECT_EQ(rows(paged), rows(one)) << range.dump() << " in pages of " << limit;
    }
  }
  const json first = statement("client", ann, nullptr, 3);
  EXPECT_EQ(first["more"], true);
  // The cursor is the entry's whole sort key. The third entry is invoice b, with source 0 for
  // documents and creation time 30.
  EXPECT_EQ(first["rows"].back()["cursor"],
            json({{"date", "2026-01-10"}, {"source", 0}, {"created", 30}, {"id", "b"}}));
  // The page itself ends at a balance of 4500; the figures cover the whole statement on each page,
  // hence 5249.
  EXPECT_EQ(first["statement"]["closing"], 5249);
  // p2 was made at 5, earlier than the cursor's 30, and still follows it: the source is compared
  // before the creation time. Comparing date and time alone would skip this payment.
  EXPECT_EQ(statement("client", ann, nullptr, 5, first["rows"].back()["cursor"])["rows"][0]["reference"], "V-p2");
}

// Derives from the statement fixture for its helpers that write parties, documents and payments.
class PartyInsight : public PartyStatement {
 protected:
  // `today` is passed in, so the ages, windows and period labels do not depend on the day the test
  // runs.
  json insight(const std::string& kind, const std::string& id, const std::string& today,
               const std::string& by = "month", int count = 6) {
    return shop.query("partyInsight", {{"kind", kind}, {"id", id}, {"today", today},
                                       {"trend", {{"by", by}, {"count", count}}}});
  }
  static json cardOf(const json& answer, const std::string& key) {
    // Cards are found by key, so their order in the answer does not matter; null when no card has
    // the key.
    for (const json& c : answer["figures"]) {
      if (c["key"] == key) return c;
    }
    return nullptr;
  }
};

TEST_F(PartyInsight, AClientOverItsLimitHasNoCreditLeftAndIsWarnedByHowMuch) {
  const std::string ann = add("client", "Ann");
  shop.command("partyCreditLimit", {{"id", ann}, {"creditLimit", 1000000}});
  // 1,250,000 owed against a limit of 1,000,000: the credit left stops at zero instead of going
  // negative, and the 250,000 above the limit shows in the text as Rs 2,500.00.
  doc("inv1", "invoice", ann, "2026-01-10", 1250000, 100);
  const json c = cardOf(insight("client", ann, "2026-03-01"), "credit");
  EXPECT_EQ(c["value"], "Rs 0.00");
  EXPECT_EQ(c["status"], "over");
  EXPECT_EQ(c["texts"], json({"Allowed limit: Rs 10,000.00",
                              "Ann has exceeded allowed credit limit by Rs 2,500.00"}));

  // A limit of 0 means that none is set, not that no credit is allowed: the same debt is no longer
  // reported as over.
  shop.command("partyCreditLimit", {{"id", ann}, {"creditLimit", 0}});
  const json none = cardOf(insight("client", ann, "2026-03-01"), "credit");
  EXPECT_EQ(none["value"], "Not set");
  EXPECT_EQ(none["status"], "none");
}

TEST_F(PartyInsight, ReturnsWithoutSalesShowNoShareOfSales) {
  const std::string ann = add("client", "Ann");
  // With returns but no sales there is nothing to divide by, so the text leaves out the percentage
  // and keeps the worth.
  doc("ret1", "sales_return", ann, "2026-01-12", 700, 100);
  const json answer = insight("client", ann, "2026-03-01");
  EXPECT_EQ(answer["insight"]["grossSales"], 0);
  EXPECT_EQ(answer["insight"]["returns"], 700);
  EXPECT_EQ(cardOf(answer, "history")["texts"], json({"Returns | Worth: Rs 7.00"}));

  // 700 of 2,800 is 25%, so the share appears as soon as there is a sale.
  doc("inv1", "invoice", ann, "2026-01-10", 2800, 200);
  EXPECT_EQ(cardOf(insight("client", ann, "2026-03-01"), "history")["texts"],
            json({"Returns: 25.00% of sales | Worth: Rs 7.00"}));
}

TEST_F(PartyInsight, SalesHistoryDaysToPayDuesAndTheTrendEndingToday) {
  const std::string ann = add("client", "Ann", 500);
  // Two sales in the last three months and none before: the recent figure spans two months.
  doc("inv1", "invoice", ann, "2026-02-10", 10000, 100);
  doc("inv2", "invoice", ann, "2026-03-05", 5000, 200);
  doc("ret1", "sales_return", ann, "2026-03-06", 1000, 300, "issued", "inv2");
  doc("cn1", "credit_note", ann, "2026-03-06", 1000, 301, "issued", "ret1");
  pay("p1", ann, 6000, "2026-02-20", 400, "in", "receipt", "inv1");  // 10 days
  pay("p2", ann, 2000, "2026-03-05", 500, "in", "receipt", "inv2");  // same day
  const json answer = insight("client", ann, "2026-03-20");
  const json& i = answer["insight"];
  // 10000 + 5000 − 1000: the return and its credit note take the 1000 off once.
  EXPECT_EQ(i["lifetimeSales"], 14000);
  EXPECT_EQ(i["averageMonthly"], 7000);
  EXPECT_EQ(i["recentMonthly"], 7000);  // (10000 + 5000 − 1000) ÷ 2 months
  EXPECT_EQ(i["monthsSinceLastSale"], 0);
  EXPECT_DOUBLE_EQ(i["averageDaysToPay"].get<double>(), 7.5);  // (6000 × 10 + 2000 × 0) ÷ 8000
  // Left on 20 March: 4,000 of the 38-day-old sale, 3,000 of the 15-day-old one (the credit
  // note is not allocated to it).
  EXPECT_EQ(i["dues"], json({{"upcoming", 3000}, {"overdue", 4000}, {"longOverdue", 0}}));
  // 6,500, not the 7,000 of the dues above: the balance also holds the opening 500 and the credit
  // note of 1000.
  EXPECT_EQ(i["balance"], 500 + 15000 - 1000 - 8000);
  EXPECT_EQ(cardOf(answer, "paymentDays")["value"], "7.5 Days");

  // Six months ending with March: balances at each month's end, March's at today.
  std::vector<std::int64_t> balances;
  for (const json& p : answer["trend"]["periods"]) balances.push_back(p["balance"]);
  // October to January hold just the opening 500. February adds 10000 − 6000, giving 4500; March
  // adds 5000 − 1000 − 2000, giving 6500, the same as the balance above.
  EXPECT_EQ(balances, (std::vector<std::int64_t>{500, 500, 500, 500, 4500, 6500}));
  EXPECT_EQ(answer["labels"].back(), "Mar 2026");
  // The count is in periods of the chosen kind, and the last one is the quarter that holds
  // `today`.
  EXPECT_EQ(insight("client", ann, "2026-03-20", "quarter", 2)["labels"], json({"Q4 2025", "Q1 2026"}));

  // Two months later the sale of February is older than the window's start: divide by three.
  EXPECT_EQ(insight("client", ann, "2026-05-20")["insight"]["recentMonthly"], 1333);
}

}  // namespace
}  // namespace vorn::areas::parties
