// Credit notes on a real shop file: adjusting them against invoices, refunding them,
// cancelling them through their sales return (and the reversal that makes that possible),
// and their list. Every refusal leaves every table as it was.
#include <gtest/gtest.h>

#include <set>

#include "areas/payments/shop_books_test.hpp"
#include "data/domain_error.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::payments {
namespace {

using nlohmann::json;
using test::errorKey;
using test::issued;
using test::line;
using test::TestShop;
using test::everyTable;
using testing::moneyBooks;

// Alice bought five pens at 100 and returned them (a credit note of 500); she owes two more
// invoices, of 300 and 200, and a third of 50. Bob owes one of 100.
class CreditNotes : public ::testing::Test {
 protected:
  // Issue order matters: it fixes the numbers INV1 to INV4 for Alice's invoices, which the tests
  // look for, and the oldest first order of the adjust form.
  void SetUp() override {
    shop.load(
        "party alice client\n"
        "party bob client\n"
        "product pen stock\n");
    sold = issued(shop, "invoice", "alice", {line("pen", 5, 100)});
    ret = issued(shop, "sales_return", "alice",
                 {line("pen", 5, 100, {{"sourceLineId", firstLine(sold)}})},
                 {{"sourceDocumentId", sold}});
    // Issuing the return made this note; it is found through its source document.
    note = shop.db()
               .get("SELECT id FROM document WHERE source_document_id = ?1 AND type = 'credit_note'", ret)
               ->get<std::string>(0);
    inv300 = issued(shop, "invoice", "alice", {line("pen", 3, 100)});
    inv200 = issued(shop, "invoice", "alice", {line("pen", 2, 100)});
    inv50 = issued(shop, "invoice", "alice", {line("pen", 1, 50)});
    bobs = issued(shop, "invoice", "bob", {line("pen", 1, 100)});
  }
  std::string firstLine(const std::string& id) {
    return shop.db().get("SELECT id FROM document_line WHERE document_id = ?1", id)->get<std::string>(0);
  }
  // The clock moves on before each command, so rows written by successive calls get different
  // creation instants and can be ordered by them. An empty `from` stands for the fixture's own
  // note.
  json allocate(json allocations, const std::string& from = "") {
    shop.clock.ms += 1;
    return shop.command("creditNoteAllocate",
                        {{"creditNoteId", from.empty() ? note : from}, {"allocations", allocations}});
  }
  json refund(std::int64_t amount, const char* on = "2026-01-05") {
    shop.clock.ms += 1;
    return shop.command("creditNoteRefund", {{"creditNoteId", note}, {"amount", amount}, {"paidOn", on}});
  }
  // By default it names the note's real return; passing another id exercises the check that the
  // two belong together.
  json cancel(const std::string& source = "") {
    shop.clock.ms += 1;
    return shop.command("creditNoteCancel", {{"id", note}, {"sourceReturnId", source.empty() ? ret : source}});
  }
  // Goes through the adjust form, so it works only while the note is issued.
  std::int64_t balance() {
    return shop.query("creditNoteAdjustForm", {{"id", note}})["note"]["balance"].get<std::int64_t>();
  }
  // The newest allocation of the invoice; the tests need its id, which the allocate command does
  // not answer.
  std::string allocationOf(const std::string& invoice) {
    return shop.db()
        .get("SELECT id FROM credit_allocation WHERE invoice_id = ?1 ORDER BY created_at DESC LIMIT 1", invoice)
        ->get<std::string>(0);
  }
  // The refusal's key, checking that it changed nothing.
  std::string refused(const std::function<void()>& fn) {
    // The whole content of the file is compared, so a row left behind by a half-done command shows
    // up even in a table the test does not think of.
    const std::string before = everyTable(shop);
    const std::string key = errorKey(fn);
    EXPECT_EQ(everyTable(shop), before) << key;
    return key;
  }
  TestShop shop;
  std::string sold, ret, note, inv300, inv200, inv50, bobs;
};

// One command spends the whole 500 on two invoices, 300 and 200, and the test then checks the
// note, the invoices and what is still refused.
TEST_F(CreditNotes, AdjustedWholeAgainstTwoInvoicesLeavesNothingAndPaysThem) {
  const json form = shop.query("creditNoteAdjustForm", {{"id", note}});
  EXPECT_EQ(form["note"]["total"], 500);
  EXPECT_EQ(form["note"]["sourceReturnId"], ret);
  // Alice's unpaid invoices, oldest first: the one the pens came back from still owes its
  // 500, since a return pays nothing until its credit note is adjusted against it.
  std::vector<std::pair<std::string, std::int64_t>> open;
  for (const json& i : form["invoices"]) open.emplace_back(i["id"], i["open"]);
  EXPECT_EQ(open, (std::vector<std::pair<std::string, std::int64_t>>{
                      {sold, 500}, {inv300, 300}, {inv200, 200}, {inv50, 50}}));

  // The amounts match both what each invoice owes and, together, the credit, so the equal case of
  // every limit is covered.
  allocate({{{"invoiceId", inv300}, {"amount", 300}}, {{"invoiceId", inv200}, {"amount", 200}}});
  EXPECT_EQ(balance(), 0);
  const std::string books = moneyBooks(shop);
  EXPECT_NE(books.find("doc " + inv300 + " invoice INV2 issued total=300 paid=300\n"), std::string::npos) << books;
  EXPECT_NE(books.find("doc " + inv200 + " invoice INV3 issued total=200 paid=200\n"), std::string::npos) << books;
  const json invoice = shop.query("docDetail", {{"id", inv300}});
  EXPECT_EQ(invoice["balance"]["status"], "paid");

  // The invoice still owes 50, so it is the empty credit that refuses this 1.
  EXPECT_EQ(refused([&] { allocate({{{"invoiceId", inv50}, {"amount", 1}}}); }), "credit.invalid_amount");
  EXPECT_EQ(refused([&] { refund(1); }), "credit.refund_exceeds_balance");
}

// An earlier adjustment makes the credit left and the invoice's debt differ from their totals, so
// the limits are tried against balances, not totals.
TEST_F(CreditNotes, RefusalsKeepNothing) {
  allocate({{{"invoiceId", inv50}, {"amount", 20}}});  // 480 left; inv50 owes 30
  // Both belong to Alice and are of the same amount, so only their type or status can be what
  // refuses them.
  const std::string estimate = issued(shop, "estimate", "alice", {line("pen", 1, 100)});
  const std::string draft = test::makeDraft(shop, "invoice", "alice", {line("pen", 1, 100)});
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* key;
  };
  // Most amounts sit one step past a limit. In the first case 300 fits and leaves 180, then 181
  // fails although that invoice owes 500, so the insert already made must be undone. In the
  // second, 31 meets a debt of 30 with plenty of credit left.
  const std::vector<Case> cases = {
      {"second item above the credit left",
       [&] { allocate({{{"invoiceId", inv300}, {"amount", 300}}, {{"invoiceId", sold}, {"amount", 181}}}); },
       "credit.invalid_amount"},
      {"above the invoice's balance", [&] { allocate({{{"invoiceId", inv50}, {"amount", 31}}}); },
       "credit.invalid_amount"},
      {"negative", [&] { allocate({{{"invoiceId", inv300}, {"amount", -5}}}); }, "credit.invalid_amount"},
      {"nothing above 0", [&] { allocate({{{"invoiceId", inv300}, {"amount", 0}}}); }, "credit.invalid_amount"},
      {"an estimate", [&] { allocate({{{"invoiceId", estimate}, {"amount", 10}}}); }, "credit.invalid_target"},
      {"a draft invoice", [&] { allocate({{{"invoiceId", draft}, {"amount", 10}}}); }, "credit.invalid_target"},
      {"another client's invoice", [&] { allocate({{{"invoiceId", bobs}, {"amount", 10}}}); },
       "credit.party_mismatch"},
      {"an invoice as the credit note", [&] { allocate({{{"invoiceId", inv300}, {"amount", 10}}}, inv200); },
       "credit.not_credit_note"},
      {"no such credit note", [&] { allocate({{{"invoiceId", inv300}, {"amount", 10}}}, "gone"); },
       "document.not_found"},
      {"refund of 0", [&] { refund(0); }, "credit.invalid_amount"},
      {"refund below 0", [&] { refund(-1); }, "credit.invalid_amount"},
      {"refund above the balance", [&] { refund(481); }, "credit.refund_exceeds_balance"},
      {"refund on no date", [&] { refund(10, "2026-02-30"); }, "date.invalid"},
      {"refund by an unknown method",
       [&] {
         // Called directly because the refund helper has no way to name a method.
         shop.command("creditNoteRefund",
                      {{"creditNoteId", note}, {"amount", 10}, {"paidOn", "2026-01-05"}, {"methodId", "nope"}});
       },
       "payment.method_not_found"},
      {"cancel naming another return", [&] { cancel(sold); }, "document.not_found"},
      {"reversing no allocation", [&] { shop.command("creditAllocationReverse", {{"id", "gone"}}); },
       "credit.allocation_not_found"},
  };
  // The cases share one shop and run in turn, which works only because each refusal leaves the
  // books as they were.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refused(c.call), c.key);
  }
  EXPECT_EQ(balance(), 480);
}

// No method is named here, so both refunds take the cash fallback. The second asks for exactly the
// 300 that the first left, which must pass.
TEST_F(CreditNotes, RefundPaysOutOnTheNoteInCashAndCanTakeTheWholeBalance) {
  refund(200);
  refund(300);
  EXPECT_EQ(balance(), 0);
  // The left join keeps a payment without a method in the result, where it would show as a null
  // method and fail the comparison below.
  const auto rows = shop.db().all(
      "SELECT p.direction, p.kind, p.amount, p.voucher_no, m.kind AS method FROM payment p "
      "LEFT JOIN payment_method m ON m.id = p.method_id WHERE p.document_id = ?1 ORDER BY p.created_at",
      note);
  ASSERT_EQ(rows.size(), 2u);
  // The keys come out in alphabetical order, not in the order of the SELECT.
  EXPECT_EQ(rows[0].toJson().dump(),
            R"({"amount":200,"direction":"out","kind":"receipt","method":"cash","voucher_no":null})");
  // A refund is no voucher: the payments list of money paid out does not show it.
  EXPECT_EQ(shop.query("paymentPage", {{"direction", "out"}, {"limit", 50}})["rows"].size(), 0u);
}

// Checks the whole refusal, code, details and text, which is why it catches the error itself
// instead of using refused().
TEST_F(CreditNotes, CancelAfterARefundNamesItAndChangesNothing) {
  refund(100, "2026-01-06");
  const std::string refundId =
      shop.db().get("SELECT id FROM payment WHERE document_id = ?1", note)->get<std::string>(0);
  const std::string before = everyTable(shop);
  try {
    cancel();
    FAIL() << "the cancel went through";
  } catch (const data::DomainError& error) {
    EXPECT_EQ(error.code(), "credit.has_dependents");
    const json& dependents = error.details()["dependents"];
    ASSERT_EQ(dependents.size(), 1u);
    EXPECT_EQ(dependents[0]["kind"], "payment");
    EXPECT_EQ(dependents[0]["id"], refundId);
    const std::string label = dependents[0]["label"];
    // Amounts are whole numbers of the smallest unit, so 100 reads as 1.00, and the ISO date is
    // turned to day, month, year.
    EXPECT_EQ(label, "Payment of Rs 1.00 on 06-01-2026");
    EXPECT_EQ(error.message(),
              "Other records depend on this credit note. Reverse them first, then cancel the sales return:\n" +
                  label);
  }
  // The refund stands: a refused cancel leaves both it and the documents untouched.
  EXPECT_EQ(everyTable(shop), before);
}

// Walks the full path: adjust, cancel refused, reverse, cancel accepted. The same cancel call
// fails first and passes later, so the standing allocation is shown to be the only thing in its
// way.
TEST_F(CreditNotes, AnAdjustmentReversedLetsTheCancelVoidReturnAndNote) {
  allocate({{{"invoiceId", inv300}, {"amount", 300}}});
  const std::string allocation = allocationOf(inv300);
  std::string before = everyTable(shop);
  try {
    cancel();
    FAIL() << "the cancel went through";
  } catch (const data::DomainError& error) {
    EXPECT_EQ(error.code(), "credit.has_dependents");
    const json& dependent = error.details()["dependents"][0];
    EXPECT_EQ(dependent["kind"], "credit_allocation");
    EXPECT_EQ(dependent["id"], allocation);
    EXPECT_TRUE(error.message().ends_with("\n" + dependent["label"].get<std::string>()));
    // The label names the invoice by its number, INV2, not by its id.
    EXPECT_TRUE(dependent["label"].get<std::string>().ends_with(" to INV2")) << dependent;
  }
  EXPECT_EQ(everyTable(shop), before);

  shop.clock.ms += 1;
  shop.command("creditAllocationReverse", {{"id", allocation}});
  // A second reversal is refused, so the first instant is never overwritten.
  EXPECT_EQ(refused([&] { shop.command("creditAllocationReverse", {{"id", allocation}}); }), "ledger.append_only");
  // The 300 is back on both sides: the note has its full 500 and the invoice owes its 300 again.
  EXPECT_EQ(balance(), 500);
  EXPECT_EQ(shop.query("docDetail", {{"id", inv300}})["balance"]["balance"], 300);

  // Only the return is voided by the command; the note and the stock move follow from it, as the
  // three lines looked up below show.
  cancel();
  const std::string books = moneyBooks(shop);
  const std::string returnNo = shop.db().get("SELECT number FROM document WHERE id = ?1", ret)->get<std::string>(0);
  EXPECT_NE(books.find("doc " + ret + " sales_return " + returnNo + " void total=500 paid=0 void=Cancelled\n"),
            std::string::npos)
      << books;
  // The note carries its own void reason, which names the return, while the return has "Cancelled"
  // although the helper sends no reason.
  EXPECT_NE(books.find("doc " + note + " credit_note CRN1 void total=500 paid=0 void=Return " + returnNo +
                       " voided\n"),
            std::string::npos)
      << books;
  EXPECT_NE(books.find("move pen sale_return 5 " + returnNo + " voided\n"), std::string::npos) << books;
  // Gone from the list, and a voided note takes no more.
  EXPECT_EQ(shop.query("creditNoteTotals")["count"], 0);
  // The status check comes before the balance, so the answer is about the note not being issued.
  EXPECT_EQ(refused([&] { refund(10); }), "credit.not_issued");
}

// The four commands that change a credit note are each tried with permissions withdrawn.
TEST_F(CreditNotes, StaffWithoutThePermissionAreRefused) {
  // Done before the rule is set, since it would be refused afterwards; it gives the reversal a
  // real allocation to name.
  allocate({{{"invoiceId", inv300}, {"amount", 100}}});
  const std::string allocation = allocationOf(inv300);
  // Only these two permissions are denied; every other one still passes.
  shop.accessRule = [](std::string_view permission) {
    if (permission == "payments.record" || permission == "sales.void")
      throw data::DomainError("permission.denied", "Not allowed");
  };
  EXPECT_EQ(refused([&] { allocate({{{"invoiceId", inv200}, {"amount", 100}}}); }), "permission.denied");
  EXPECT_EQ(refused([&] { refund(100); }), "permission.denied");
  EXPECT_EQ(refused([&] { shop.command("creditAllocationReverse", {{"id", allocation}}); }), "permission.denied");
  EXPECT_EQ(refused([&] { cancel(); }), "permission.denied");
}

// The list's filters, sorts and paging, over notes written straight to the file: three of
// Alice's, one of Bob's made without a return.
class CreditNoteList : public ::testing::Test {
 protected:
  // The names run against the ids: Alice is "Zed" and Bob is "Émile", so an order by id cannot
  // pass for one by name. The percent sign in the third name is there for the search cases.
  void SetUp() override {
    shop.load("party alice client\nparty bob client\nparty cyd client\n");
    shop.db().run("UPDATE party SET name = 'Émile' WHERE id = 'bob'");
    shop.db().run("UPDATE party SET name = 'Zed' WHERE id = 'alice'");
    shop.db().run("UPDATE party SET name = 'emma 50%' WHERE id = 'cyd'");
    // Ties are built in: c2 and c3 share a date, c2 and c4 share a total of 250. They show whether
    // the later sort terms settle the order.
    const char* rows[][7] = {
        // id, type, number, party, date, total, source
        {"r1", "sales_return", "SR-1", "alice", "2026-01-03", "400", ""},
        {"r2", "sales_return", "SR-2", "alice", "2026-01-04", "250", ""},
        {"c1", "credit_note", "CRN1", "alice", "2026-01-03", "400", "r1"},
        {"c2", "credit_note", "CRN2", "alice", "2026-01-04", "250", "r2"},
        {"c3", "credit_note", "CRN3", "bob", "2026-01-04", "900", ""},
        {"c4", "credit_note", "CRN4", "cyd", "2026-01-02", "250", ""},
        {"c5", "credit_note", "CRN5", "cyd", "2026-01-05", "70", ""},
        {"i1", "invoice", "INV1", "alice", "2026-01-01", "1000", ""},
    };
    int n = 0;
    // The counter makes each row one instant later than the row before, so c3 counts as made after
    // c2. An empty source is stored as NULL, which makes the note one without a return.
    for (const auto& r : rows) {
      shop.db().run(
          "INSERT INTO document (id, org_id, type, number, status, party_id, issue_date, subtotal, total, "
          "source_document_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'issued', ?5, ?6, ?7, ?7, "
          "nullif(?8, ''), ?9, ?9)",
          r[0], shop.orgId(), r[1], r[2], r[3], r[4], std::stoll(r[5]), r[6], 1000 + n++);
    }
    // c5 has the newest date of all, so a list that let void notes in would put it first.
    shop.db().run("UPDATE document SET status = 'void' WHERE id = 'c5'");
    shop.db().run(
        "INSERT INTO credit_allocation (id, org_id, credit_note_id, invoice_id, amount, created_at) "
        "VALUES ('a1', ?1, 'c1', 'i1', 150, 1)",
        shop.orgId());
  }
  // Takes the filters by value, as it adds the paging arguments to its own copy.
  json page(json filters, const json& after = nullptr, int limit = 50) {
    filters["after"] = after;
    filters["limit"] = limit;
    return shop.query("creditNotePage", filters);
  }
  // Reads the list as a client would, handing the last row's cursor back for the next page, and
  // collects the ids across pages. The guard stops a cursor that does not move on from looping
  // forever.
  std::vector<std::string> walk(const json& filters, int limit) {
    std::vector<std::string> ids;
    json after = nullptr;
    for (int guard = 0; guard < 100; ++guard) {
      const json answer = page(filters, after, limit);
      for (const json& row : answer["rows"]) ids.push_back(row["id"]);
      if (!answer["more"].get<bool>()) break;
      after = answer["rows"].back()["cursor"];
    }
    return ids;
  }
  TestShop shop;
};

TEST_F(CreditNoteList, SortsFiltersAndTotals) {
  using Ids = std::vector<std::string>;
  // The same cases run before and after the party list has been asked for; the order must not
  // depend on whether the clients' kept keys are up to date.
  for (const bool refreshed : {false, true}) {
    SCOPED_TRACE(refreshed ? "kept keys computed" : "kept keys stale");
    if (refreshed) shop.query("partyPage", {{"kind", "client"}, {"after", nullptr}, {"limit", 50}});
    struct Case {
      json filters;
      Ids ids;
    };
    // With equal amounts the higher id comes first, so c4 precedes c2. An unescaped underscore
    // would match any single character and keep every note, where none is expected.
    const std::vector<Case> cases = {
        {json::object(), {"c3", "c2", "c1", "c4"}},  // same date: the later made first
        {{{"sort", "amount"}}, {"c3", "c1", "c4", "c2"}},
        // Émile and emma fold alike up to their third letter; Zed last; each newest first.
        {{{"sort", "client"}}, {"c3", "c4", "c2", "c1"}},
        {{{"partyId", "alice"}}, {"c2", "c1"}},
        {{{"made", "client"}}, {"c3", "c4"}},
        {{{"made", "return"}}, {"c2", "c1"}},
        {{{"from", "2026-01-03"}, {"to", "2026-01-03"}}, {"c1"}},
        {{{"search", "sr-2"}}, {"c2"}},        // the source return's number
        {{{"search", "éMILE"}}, {"c3"}},       // the client's name, case folded
        {{{"search", "crn4"}}, {"c4"}},        // the note's own number
        {{{"search", "0%"}}, {"c4"}},          // a literal percent sign
        {{{"search", "_"}}, Ids{}},            // a literal underscore
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.filters.dump());
      EXPECT_EQ(walk(c.filters, 50), c.ids);
      // Pages of one row put a page break between every two notes, ties included, so a cursor that
      // skips or repeats a row changes the list.
      EXPECT_EQ(walk(c.filters, 1), c.ids);
    }
  }
  // Newest first, so index 1 is c1: 400 less the 150 allocated leaves 250.
  const json first = page({{"partyId", "alice"}})["rows"];
  EXPECT_EQ(first[1]["allocated"], 150);
  EXPECT_EQ(first[1]["balance"], 250);
  EXPECT_EQ(first[1]["sourceReturnNumber"], "SR-1");
  EXPECT_EQ(first[1]["made"], "return");
  // c1 and c2 together: 400 + 250 = 650, less 150 is 500.
  EXPECT_EQ(shop.query("creditNoteTotals", {{"made", "return"}}),
            (json{{"count", 2}, {"total", 650}, {"balance", 500}}));
  // Bob and Alice both have a newest note of 2026-01-04, and Bob's was made later. The third
  // client comes last because only c4 counts; with the void c5 it would lead.
  EXPECT_EQ(shop.query("creditNoteParties"),
            (json{{{"id", "bob"}, {"name", "Émile"}}, {{"id", "alice"}, {"name", "Zed"}}, {{"id", "cyd"}, {"name", "emma 50%"}}}));
}

}  // namespace
}  // namespace vorn::areas::payments
