// Issuing through the worker's own operations on a real shop file: numbers, stock, credit
// notes, payments and commission taken with the issue, and refusals that change nothing.
#include <gtest/gtest.h>

#include "areas/payments/shop_books_test.hpp"
#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::payments {
namespace {

using nlohmann::json;
using test::errorKey;
using test::line;
using test::TestShop;
using test::everyTable;
using testing::moneyBooks;

// Issues documents by operation name on a shop with these parties, products and one tax, and
// checks numbers, prices, stock and payments against text renderings of the books. The tests save
// a draft, sometimes change the shop behind its back, then issue it and compare what was written.
// A refusal is checked by its error key, and where nothing may change, by the state before and
// after. The tax starts at 1000, which adds 100 to a price of 1000, so 1000 means 10%.
constexpr const char* kFixture =
    "party walkin client\n"
    "party alice client\n"
    "party bob client\n"
    "party acme supplier\n"
    "product pen stock\n"
    "product cap stock\n"
    "product fix kind=service\n"
    "product note\n"
    "tax vat 1000\n";

// Saves a draft without issuing it and returns its id. Fields beyond the lines, such as
// sourceDocumentId, shipping or plannedNumber, come in through extra.
std::string draft(TestShop& shop, const char* type, const char* party, json lines,
                  json extra = json::object()) {
  return makeDraft(shop, type, party, std::move(lines), std::move(extra));
}

// Returns the number the document was given, such as INV1, not its id. The clock moves on first,
// so the issue is later than the draft.
std::string issue(TestShop& shop, const std::string& id) {
  shop.clock.ms += 1;
  return shop.command("docIssue", {{"id", id}}).get<std::string>();
}

// Starts each test with stock bought through a real issued purchase, PUR1, of 10 x 400 + 5 x 200 =
// 5000. That puts a cost behind the pens and caps, which the stock listings then carry through
// sales and returns.
class Issuing : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(kFixture);
    // Without this, selling more than is on hand would pass, and the stock.insufficient check
    // could not be reached.
    shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
    // Ten pens and five caps in stock.
    issue(shop, draft(shop, "purchase", "acme", {line("pen", 10, 400), line("cap", 5, 200)}));
  }
  TestShop shop;
};

TEST_F(Issuing, InvoiceNumbersPostsStockAndRepricesFromTheStoredDraft) {
  const std::string inv = draft(
      shop, "invoice", "alice",
      {line("pen", 3, 1000, {{"taxIds", {"vat"}}}), line("fix", 1, 500), line("note", 0, 90)});
  // The tax went up after the draft was saved: issuing prices the stored lines again.
  shop.db().run("UPDATE tax SET rate_bp = 2000 WHERE id = 'vat'");
  // The rate is held both on the tax and in tax_rate, so the test brings both to 2000.
  shop.db().run(
      "INSERT INTO tax_rate (id, tax_id, rate_bp, created_at) VALUES ('vat-2000', 'vat', 2000, 0)");
  EXPECT_EQ(issue(shop, inv), "INV1");
  // The pens come to 3000 plus 20% = 3600, the service adds 500 and the line with quantity 0 adds
  // nothing: 4100. At the rate in force when the draft was saved it would be 3800. Only the pens
  // show a sale movement; the service has none.
  EXPECT_EQ(
      moneyBooks(shop),
      "doc " +
          shop.db().get("SELECT id FROM document WHERE type = 'purchase'")->get<std::string>(0) +
          " purchase PUR1 issued total=5000 paid=0\n"
          "doc " +
          inv +
          " invoice INV1 issued total=4100 paid=0\n"
          "move pen purchase 10 PUR1\n"
          "move cap purchase 5 PUR1\n"
          "move pen sale -3 INV1\n");
  // The purchase brought its stock in at the line's rate.
  EXPECT_EQ(shop.stock("pen"),
            "2026-01-02 purchase 10 | 10 400 4000 4000 0\n"
            "2026-01-02 sale -3 | 7 400 2800 -1200 1200\n");
  // Issuing works once per draft; a repeat is refused and gives no second number.
  EXPECT_EQ(errorKey([&] { issue(shop, inv); }), "document.not_draft");
}

TEST_F(Issuing, SalesReturnIssuesItsCreditNoteFromItsOwnSequence) {
  const std::string inv = draft(shop, "invoice", "alice", {line("pen", 4, 1000)});
  issue(shop, inv);
  // The return names the invoice line it takes from, which lets issuing compare the returned
  // quantity with what was sold.
  const std::string invLine = shop.db()
                                  .get("SELECT id FROM document_line WHERE document_id = ?1", inv)
                                  ->get<std::string>(0);
  const std::string ret =
      draft(shop, "sales_return", "alice", {line("pen", 1, 1000, {{"sourceLineId", invLine}})},
            {{"sourceDocumentId", inv}, {"shipping", 70}});
  issue(shop, ret);
  const auto note = shop.db().get(
      "SELECT number, total, shipping, party_id, source_document_id FROM document "
      "WHERE type = 'credit_note'");
  ASSERT_TRUE(note);
  // The return's shipping of 70 is folded into the note's total, 1000 + 70 = 1070, while the
  // note's own shipping stays 0. The note points to the return as its source, not to the invoice.
  EXPECT_EQ(note->toJson(), (json{{"number", "CRN1"},
                                  {"total", 1070},
                                  {"shipping", 0},
                                  {"party_id", "alice"},
                                  {"source_document_id", ret}}));
  // The returned pen comes back at its cost of 400, not its price of 1000: the stock value rises
  // from 2400 to 2800, and the last figure takes 400 off the cost of the sale.
  EXPECT_EQ(shop.stock("pen"),
            "2026-01-02 purchase 10 | 10 400 4000 4000 0\n"
            "2026-01-02 sale -4 | 6 400 2400 -1600 1600\n"
            "2026-01-02 sale_return 1 | 7 400 2800 400 -400\n");

  // Three more may come back, not four.
  const std::string tooMany =
      draft(shop, "sales_return", "alice", {line("pen", 4, 1000, {{"sourceLineId", invLine}})},
            {{"sourceDocumentId", inv}});
  // Four were sold and one is already back, so three are left to return and a fourth is one too
  // many.
  EXPECT_EQ(errorKey([&] { issue(shop, tooMany); }), "return.exceeds_sold");
}

TEST_F(Issuing, InvoiceAboveStockRefusesAndLeavesDraftAndSequence) {
  // The caps line comes first and fits, 2 of 5, while the pens line asks for 11 of 10. The refusal
  // therefore has to leave the caps untouched as well, which the stock listing at the end of this
  // step confirms.
  const std::string inv =
      draft(shop, "invoice", "alice", {line("cap", 2, 300), line("pen", 11, 1000)});
  const std::string draftBefore = shop.document(inv);
  // Gives -1 when the invoice sequence has no row yet, so a refused issue that created the row
  // would show up as well as one that advanced it.
  const auto seq = [&] {
    auto row = shop.db().get("SELECT next_seq FROM document_sequence WHERE doc_type = 'invoice'");
    return row ? row->get<std::int64_t>(0) : -1;
  };
  const std::int64_t before = seq();
  EXPECT_EQ(errorKey([&] { issue(shop, inv); }), "stock.insufficient");
  EXPECT_EQ(shop.document(inv), draftBefore);
  EXPECT_EQ(seq(), before);
  EXPECT_EQ(shop.stock("cap"), "2026-01-02 purchase 5 | 5 200 1000 1000 0\n");

  // With negative stock allowed the same invoice posts and on hand goes below 0.
  shop.db().run("UPDATE organization SET allow_negative_stock = 1 WHERE id = ?1", shop.orgId());
  issue(shop, inv);
  // Quantities are stored in thousandths: 10 - 11 = -1 pen reads as -1000.
  EXPECT_EQ(
      shop.db()
          .get("SELECT sum(qty) FROM stock_movement WHERE product_id = 'pen' AND voided_at IS NULL")
          ->get<std::int64_t>(0),
      -1000);
}

TEST_F(Issuing, EditorIssueTakesPaymentsAndRefusesAChangedTotal) {
  const std::string inv = draft(shop, "invoice", "alice", {line("pen", 1, 800)});
  shop.clock.ms += 1;
  // 1,200 handed over for 1,000 on a bill of 800: the bill is paid and 200 is kept as the
  // client's advance; neither row keeps the cash handed over.
  EXPECT_EQ(shop.command(
                "editorIssue",
                {{"documentId", inv},
                 {"version", 1},
                 {"number", nullptr},
                 {"partyId", "alice"},
                 {"direction", "in"},
                 {"payments", {{{"amount", 1000}, {"paidOn", "2026-01-02"}, {"tendered", 1200}}}}}),
            "INV1");
  // Only the invoice and the rows right after it are compared, since the purchase from SetUp comes
  // before them. Of the 1000 paid, 800 settles the bill and 200 stands without a document; both
  // rows share voucher number 1.
  const std::string books = moneyBooks(shop);
  EXPECT_NE(books.find("doc " + inv +
                       " invoice INV1 issued total=800 paid=800\n"
                       "pay INV1 in receipt 800 v=1 party=alice\n"
                       "pay - in receipt 200 v=1 party=alice\n"),
            std::string::npos)
      << books;

  // A bill shown at one total and re-priced at another is not charged.
  const std::string other =
      draft(shop, "invoice", "bob", {line("cap", 1, 1000, {{"taxIds", {"vat"}}})});
  // The draft was priced at 1000 + 10% = 1100, the amount the payment below brings. At 15% the
  // bill becomes 1150, so the client would be charged a total that was never shown.
  shop.db().run("UPDATE tax SET rate_bp = 1500 WHERE id = 'vat'");
  shop.db().run(
      "INSERT INTO tax_rate (id, tax_id, rate_bp, created_at) VALUES ('vat-1500', 'vat', 1500, 0)");
  const json withPayment = {{"documentId", other},
                            {"direction", "in"},
                            {"payments", {{{"amount", 1100}, {"paidOn", "2026-01-02"}}}}};
  const std::string tables = everyTable(shop);
  EXPECT_EQ(errorKey([&] { shop.command("editorIssue", withPayment); }), "document.total_changed");
  EXPECT_EQ(everyTable(shop), tables);
  // Issued alone it takes the new price.
  EXPECT_EQ(issue(shop, other), "INV2");
  EXPECT_EQ(shop.db().get("SELECT total FROM document WHERE id = ?1", other)->get<std::int64_t>(0),
            1150);
}

// Each refusal rolls the whole command back: every table of the file is as it was.
TEST_F(Issuing, RefusalsChangeNothing) {
  shop.load("party stranger supplier\n");
  // Stays a draft on purpose: the stale version and the receipt on a draft are both tried on it.
  const std::string inv = draft(shop, "invoice", "alice", {line("pen", 2, 500)});
  // Issued but with no payment on it, whatever its name suggests, so its whole 500 is open. The
  // cases below lean on that figure.
  const std::string paidInv = draft(shop, "invoice", "alice", {line("pen", 1, 500)});
  issue(shop, paidInv);
  const std::string bobs = draft(shop, "invoice", "bob", {line("pen", 1, 500)});
  issue(shop, bobs);
  // A number planned on a draft and taken by another invoice meanwhile.
  const std::string planned =
      draft(shop, "invoice", "alice", {line("pen", 1, 10)}, {{"plannedNumber", "INV9"}});
  // Issues another client's draft as INV9, so the number planned above is gone by the time its own
  // draft is issued.
  shop.command("editorIssue", {{"documentId", draft(shop, "invoice", "bob", {line("pen", 1, 10)})},
                               {"number", "INV9"}});
  const std::string empty = draft(shop, "invoice", "alice", {line("pen", 1, 10)});
  // The lines are removed directly in the table, so that issuing meets a saved draft with nothing
  // on it.
  shop.db().run("DELETE FROM document_line WHERE document_id = ?1", empty);

  // One refused command: the name shown when it fails, the operation with its arguments, and the
  // error key it must answer with.
  struct Case {
    const char* name;
    const char* operation;
    json args;
    const char* key;
  };
  // Each entry should break just the rule it is named for. An allocation of 501 exceeds the open
  // 500 but stays within the payment of 900, while 200 fits the open 500 but not the payment of
  // 100. Keep that separation when adding a case, or another check may answer first.
  const Case cases[] = {
      {"amount 0",
       "paymentRecord",
       {{"partyId", "alice"},
        {"direction", "in"},
        {"input", {{"amount", 0}, {"paidOn", "2026-01-03"}}}},
       "payment.invalid_amount"},
      {"wrong direction",
       "paymentRecord",
       {{"partyId", "alice"},
        {"direction", "out"},
        {"input",
         {{"amount", 100},
          {"paidOn", "2026-01-03"},
          {"allocations", {{{"documentId", paidInv}, {"amount", 100}}}}}}},
       "payment.direction_mismatch"},
      {"foreign party's document",
       "paymentRecord",
       {{"partyId", "alice"},
        {"direction", "in"},
        {"input",
         {{"amount", 100},
          {"paidOn", "2026-01-03"},
          {"allocations", {{{"documentId", bobs}, {"amount", 100}}}}}}},
       "payment.party_mismatch"},
      {"allocation above balance",
       "paymentRecord",
       {{"partyId", "alice"},
        {"direction", "in"},
        {"input",
         {{"amount", 900},
          {"paidOn", "2026-01-03"},
          {"allocations", {{{"documentId", paidInv}, {"amount", 501}}}}}}},
       "payment.exceeds_balance"},
      {"allocations above amount",
       "paymentRecord",
       {{"partyId", "alice"},
        {"direction", "in"},
        {"input",
         {{"amount", 100},
          {"paidOn", "2026-01-03"},
          {"allocations", {{{"documentId", paidInv}, {"amount", 200}}}}}}},
       "payment.allocation_exceeds_amount"},
      {"stale version", "editorIssue", {{"documentId", inv}, {"version", 0}}, "document.changed"},
      {"second issue", "docIssue", {{"id", paidInv}}, "document.not_draft"},
      {"no lines", "docIssue", {{"id", empty}}, "document.no_lines"},
      {"planned number taken", "docIssue", {{"id", planned}}, "numbering.number_taken"},
      {"bad date",
       "docReceive",
       {{"documentId", paidInv}, {"paidOn", "2026-02-30"}, {"amount", 100}, {"writeOff", false}},
       "date.invalid"},
      {"tendered below amount",
       "docReceive",
       {{"documentId", paidInv},
        {"paidOn", "2026-01-03"},
        {"amount", 100},
        {"tendered", 50},
        {"writeOff", false}},
       "payment.invalid_tendered"},
      {"receipt on a draft",
       "docReceive",
       {{"documentId", inv}, {"paidOn", "2026-01-03"}, {"amount", 100}, {"writeOff", false}},
       "payment.document_not_issued"},
      {"unknown payment", "docReversePayment", {{"paymentId", "nope"}}, "payment.not_found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, so a case that did change something is reported under its own name
    // and does not make the following ones fail too.
    const std::string before = everyTable(shop);
    EXPECT_EQ(errorKey([&] { shop.command(c.operation, c.args); }), c.key);
    EXPECT_EQ(everyTable(shop), before);
  }
}

}  // namespace
}  // namespace vorn::areas::payments
