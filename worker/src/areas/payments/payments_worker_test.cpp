// What only the worker's loop does for issuing and payments: the access check of a staff
// member who may take money but neither make invoices nor cancel them.
#include <gtest/gtest.h>

#include "areas/payments/shop_books_test.hpp"
#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::payments {
namespace {

using nlohmann::json;

// Builds a shop's books directly, hands the shop to a worker, and there tries commands as a
// cashier who holds only payments.record. errorCode reduces a reply to its error code, or to an
// empty text when there is none, so one comparison checks both refusals and successes. The books
// are read as text before the worker starts and after it ends, which shows what the commands
// really wrote.
std::string errorCode(const json& reply) {
  return reply.is_object() && reply.contains("error") ? reply["error"].value("code", "") : "";
}

TEST(PaymentsWorker, ACashierWithoutTheKindsPermissionsIsRefusedBeforeAnythingIsListed) {
  test::TestShop shop;
  shop.load("party alice client\nproduct fix kind=service\n");
  auto draft = [&] {
    // Each draft gets its own time, since moneyBooks sorts documents by creation.
    shop.clock.ms += 1;
    return shop
        .command("createDraft", {{"input",
                                  {{"type", "invoice"},
                                   {"partyId", "alice"},
                                   {"issueDate", "2026-01-02"},
                                   {"discountLevel", "overall"},
                                   {"lines",
                                    {{{"productId", "fix"},
                                      {"description", "Fix"},
                                      {"qty", 1000},
                                      {"rate", 500},
                                      {"taxIds", json::array()}}}}}}})
        .get<std::string>();
  };
  // This invoice is issued and holds a receipt of 100, so the cancel below meets a document with
  // payments.
  const std::string paid = draft();
  shop.command("docIssue", {{"id", paid}});
  shop.command(
      "docReceive",
      {{"documentId", paid}, {"paidOn", "2026-01-02"}, {"amount", 100}, {"writeOff", false}});
  // Left as a draft, for the two issuing attempts.
  const std::string open = draft();
  const std::string books = testing::moneyBooks(shop);
  // A later clock makes the worker's new payment sort after the rows already in the books.
  const std::int64_t later = shop.clock.ms + 1;

  {
    test::ShopWorker worker(shop.release());
    worker.clock.ms = later;
    ASSERT_EQ(errorCode(worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})), "");
    const json cashier = worker.command("staffCreate", {{"name", "Nimal"},
                                                        {"role", "cashier"},
                                                        {"pin", "1111"},
                                                        {"permissions", {"payments.record"}}});
    // An assertion that stops the test: without this switch the checks below would not run as the
    // cashier.
    ASSERT_EQ(worker.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1111"}})["id"],
              cashier["id"]);

    EXPECT_EQ(errorCode(worker.command("docIssue", {{"id", open}})), "permission.denied");
    // The payment alongside does not let the issue through, though the cashier may take money.
    const json editor = worker.command(
        "editorIssue", {{"documentId", open},
                        {"direction", "in"},
                        {"payments", {{{"amount", 500}, {"paidOn", "2026-01-02"}}}}});
    EXPECT_EQ(errorCode(editor), "permission.denied");
    // Asked to cancel a paid invoice it may not cancel, the worker refuses rather than
    // answering with the payments that hold it.
    EXPECT_EQ(errorCode(worker.command("docCancel",
                                       {{"id", paid}, {"purpose", "cancel"}, {"mode", nullptr}})),
              "permission.denied");
    // Taking money is this cashier's work.
    EXPECT_EQ(
        errorCode(worker.command(
            "docReceive",
            {{"documentId", paid}, {"paidOn", "2026-01-03"}, {"amount", 50}, {"writeOff", false}})),
        "");
  }
  // The worker's block has ended by now, so the shop is taken back before its books are read.
  shop.reopen();
  // The new receipt can simply be appended because payments are printed after documents, and the
  // only product is a service, leaving no stock lines to follow.
  std::string expected = books + "pay INV1 in receipt 50 v=2 party=alice\n";
  // 100 + 50 = 150. The first match is the paid invoice's total, as documents come first; if the
  // text were missing, replace would throw.
  expected.replace(expected.find("paid=100"), 8, "paid=150");
  EXPECT_EQ(testing::moneyBooks(shop), expected);
}

}  // namespace
}  // namespace vorn::areas::payments
