// Cancelling and deleting documents through docCancel on a real shop file: its four
// outcomes, stock taken back through voided movements, money kept as an advance.
#include <gtest/gtest.h>

#include "areas/payments/shop_books_test.hpp"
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

// Builds a shop with one client, one supplier and an issued purchase of five pens, then sends
// docCancel through shop.command as the pages would. The tests tie payments, a delivery note, a
// return or a credit allocation to a document, try to cancel it, and check the outcome along with
// the books or the stock. Where an answer must leave the shop as it was, a dump of the tables
// taken before the call is compared with one taken after it. SetUp's purchase is the only stock,
// so the quantities in the tests have to fit within five pens.
class Cancelling : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(
        "party alice client\n"
        "party acme supplier\n"
        "product pen stock\n");
    // With negative stock refused, cancelling a purchase whose pens are already sold fails; the
    // stock.insufficient check below depends on this.
    shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
    purchase = issued(shop, "purchase", "acme", {line("pen", 5, 100)});
  }
  // Gives the line id that a delivery note or return names as its sourceLineId. The query has no
  // order, so it suits documents with a single line, and the document must have one because the
  // result is dereferenced unchecked.
  std::string firstLine(const std::string& id) {
    return shop.db()
        .get("SELECT id FROM document_line WHERE document_id = ?1", id)
        ->get<std::string>(0);
  }
  // A mode left out travels as JSON null, which docCancel treats as no choice made yet. The clock
  // moves on first, so the command runs at a later time than the one before it.
  json cancel(const std::string& id, const char* purpose, json mode = nullptr) {
    shop.clock.ms += 1;
    return shop.command("docCancel", {{"id", id}, {"purpose", purpose}, {"mode", mode}});
  }
  // Records a plain receipt on an issued invoice; writeOff is false, so an amount below the total
  // leaves the rest owing.
  void receive(const std::string& id, std::int64_t amount) {
    shop.clock.ms += 1;
    shop.command(
        "docReceive",
        {{"documentId", id}, {"paidOn", "2026-01-03"}, {"amount", amount}, {"writeOff", false}});
  }
  TestShop shop;
  std::string purchase;
};

TEST_F(Cancelling, ReceiptAsksFirstThenBecomesTheClientsAdvance) {
  const std::string inv = issued(shop, "invoice", "alice", {line("pen", 2, 500)});
  receive(inv, 400);
  const std::string before = everyTable(shop);
  // The invoice is 2 x 500 = 1000 with 400 received. Its only blocker is its own payment and no
  // mode is given, so docCancel asks, and the table dump proves that asking writes nothing.
  EXPECT_EQ(cancel(inv, "cancel"), (json{{"outcome", "askPayments"}}));
  EXPECT_EQ(everyTable(shop), before);

  EXPECT_EQ(cancel(inv, "cancel", "advance"), (json{{"outcome", "done"}}));
  // The 400 is not lost: the receipt on INV1 is marked reversed and a second one, without a
  // document, holds the same amount under the same voucher number 1. The sale's movement stays in
  // the books, marked voided.
  EXPECT_EQ(moneyBooks(shop), "doc " + purchase +
                                  " purchase PUR1 issued total=500 paid=0\n"
                                  "doc " +
                                  inv +
                                  " invoice INV1 void total=1000 paid=0 void=Cancelled\n"
                                  "pay INV1 in receipt 400 v=1 party=alice reversed\n"
                                  "pay - in receipt 400 v=1 party=alice\n"
                                  "move pen purchase 5 PUR1\n"
                                  "move pen sale -2 INV1 voided\n");
  // Voided movements drop out of the stock listing, so the purchase stands alone again with 5 pens
  // at 100, worth 500.
  EXPECT_EQ(shop.stock("pen"), "2026-01-02 purchase 5 | 5 100 500 500 0\n");
}

TEST_F(Cancelling, OutcomesOfDependentRecords) {
  const std::string inv = issued(shop, "invoice", "alice", {line("pen", 3, 500)});
  receive(inv, 100);
  issued(shop, "delivery_note", "alice", {line("pen", 1, 500, {{"sourceLineId", firstLine(inv)}})},
         {{"sourceDocumentId", inv}});
  // Mode "delete" would be enough if the receipt were the only blocker. The delivery note is a
  // blocker of another kind, so the mode is not acted on and both records are reported.
  const json blocked = cancel(inv, "delete", "delete");
  EXPECT_EQ(blocked["outcome"], "blocked");
  ASSERT_EQ(blocked["labels"].size(), 2u);
  EXPECT_TRUE(blocked["labels"][0].get<std::string>().starts_with("Payment of ")) << blocked;
  EXPECT_TRUE(blocked["labels"][1].get<std::string>().ends_with(" (delivery note)")) << blocked;

  const std::string other = issued(shop, "invoice", "alice", {line("pen", 1, 500)});
  const std::string ret = issued(shop, "sales_return", "alice",
                                 {line("pen", 1, 500, {{"sourceLineId", firstLine(other)}})},
                                 {{"sourceDocumentId", other}});
  // A return is looked for before payments and other dependents, so it gets its own outcome and no
  // labels.
  EXPECT_EQ(cancel(other, "cancel"), (json{{"outcome", "hasReturn"}}));

  // A credit note allocated to an invoice holds its return.
  const std::string crn = shop.db()
                              .get("SELECT id FROM document WHERE source_document_id = ?1", ret)
                              ->get<std::string>(0);
  // The row is written straight into the table: 200 of the return's credit note is set against the
  // first invoice, which makes the allocation a blocker of the return.
  shop.db().run(
      "INSERT INTO credit_allocation (id, org_id, credit_note_id, invoice_id, amount, created_at) "
      "VALUES ('alloc', ?1, ?2, ?3, 200, 0)",
      shop.orgId(), crn, inv);
  const std::string before = everyTable(shop);
  const json held = cancel(ret, "cancel");
  EXPECT_EQ(held["outcome"], "blocked");
  EXPECT_EQ(held["dependents"][0]["kind"], "credit_allocation");
  EXPECT_EQ(held["dependents"][0]["id"], "alloc");
  EXPECT_EQ(everyTable(shop), before);
  // The adjustment the answer names is reversed, and the return can go.
  shop.clock.ms += 1;
  shop.command("creditAllocationReverse", {{"id", "alloc"}});
  EXPECT_EQ(cancel(ret, "cancel"), (json{{"outcome", "done"}}));
  // Cancelling the return also voids the credit note issued from it, and the note's reason carries
  // the return's number.
  const auto notes = shop.db().get(
      "SELECT r.status, n.status, n.void_reason FROM document r JOIN document n "
      "ON n.source_document_id = r.id WHERE r.id = ?1",
      ret);
  EXPECT_EQ(notes->toJson(),
            (json{{"status", "void"},
                  {"status", "void"},
                  {"void_reason", "Return " +
                                      shop.db()
                                          .get("SELECT number FROM document WHERE id = ?1", ret)
                                          ->get<std::string>(0) +
                                      " voided"}}));
}

TEST_F(Cancelling, DeletingAndTheStockAPurchaseBroughtIn) {
  const std::string inv = issued(shop, "invoice", "alice", {line("pen", 3, 500)});
  // Three of the five pens are sold: the purchase cannot take its five away.
  EXPECT_EQ(errorKey([&] { cancel(purchase, "cancel"); }), "stock.insufficient");
  // An issued document without blockers is voided and marked deleted, and its row stays. This also
  // gives the three pens back, which the purchase needs further down.
  EXPECT_EQ(cancel(inv, "delete"), (json{{"outcome", "done"}}));
  const auto row = shop.db().get(
      "SELECT status, void_reason, deleted_at IS NOT NULL FROM document WHERE id = ?1", inv);
  EXPECT_EQ(row->toJson().dump(),
            R"({"deleted_at IS NOT NULL":1,"status":"void","void_reason":"Deleted"})");
  // docCancel reads only rows whose deleted_at is null, so a second delete finds no document.
  EXPECT_EQ(errorKey([&] { cancel(inv, "delete"); }), "document.not_found");
  // The same call failed while 2 pens were on hand, as 2 - 5 is below 0. With all 5 back it
  // passes, and no movement is left in the listing.
  EXPECT_EQ(cancel(purchase, "cancel"), (json{{"outcome", "done"}}));
  EXPECT_EQ(shop.stock("pen"), "");

  // A draft is simply dropped.
  shop.clock.ms += 1;
  const std::string draft = shop.command("createDraft", {{"input",
                                                          {{"type", "invoice"},
                                                           {"partyId", "alice"},
                                                           {"issueDate", "2026-01-02"},
                                                           {"discountLevel", "overall"},
                                                           {"lines", {line("pen", 1, 10)}}}}})
                                .get<std::string>();
  EXPECT_EQ(cancel(draft, "delete"), (json{{"outcome", "done"}}));
  EXPECT_EQ(shop.document(draft), "(none)\n");
}

}  // namespace
}  // namespace vorn::areas::payments
