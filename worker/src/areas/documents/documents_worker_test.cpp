// Drafts of every kind through the real worker: the messages a page sends, the changed
// topics and the replies it gets back, on a real database file.
#include <gtest/gtest.h>

#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::documents {
namespace {

using nlohmann::json;
using test::errorCode;

// The shop's records the drafts name: a supplier, a client, a product and a tax.
constexpr const char* kShop =
    "party acme supplier\n"
    "party ann client\n"
    "product pen\n"
    "tax vat 1500\n";

json draftOf(const char* type, const char* partyId) {
  return {{"type", type},
          {"partyId", partyId},
          {"issueDate", "2026-01-02"},
          {"lines", {{{"productId", "pen"}, {"description", "Pen"}, {"qty", 1000}, {"rate", 250}}}}};
}

TEST(DocumentsWorker, DraftsOfEachKindAreCreatedUpdatedAndDropped) {
  test::TestShop shop;
  shop.load(kShop);
  test::ShopWorker worker(shop.release());
  for (const char* type : {"invoice", "estimate", "sale_order", "delivery_note", "purchase", "purchase_order"}) {
    SCOPED_TRACE(type);
    const bool purchaseKind = std::string(type).starts_with("purchase");
    json input = {{"type", type},
                  {"partyId", purchaseKind ? "acme" : "ann"},
                  {"issueDate", "2026-01-02"},
                  {"discountLevel", "overall"},
                  {"lines", {{{"productId", "pen"}, {"description", "Pen"}, {"qty", 3000}, {"rate", 250},
                              {"taxIds", {"vat"}}}}}};
    const json id = worker.command("createDraft", {{"input", input}});
    ASSERT_TRUE(id.is_string()) << id.dump();
    EXPECT_EQ(worker.changedBefore(), json({"documents", "numbering", "payments", "stock", "commission", "recurring",
                                           "parties", "serials", "builds", "warranty", "repairs", "cctv"}));

    input["lines"][0]["qty"] = 4000;
    const json updated = worker.command("updateDraft", {{"id", id}, {"input", input}});
    ASSERT_EQ(errorCode(updated), "") << updated.dump();
    const json loaded = worker.query("loadDocument", {{"id", id}});
    EXPECT_EQ(loaded["type"], type);
    EXPECT_EQ(loaded["total"], 1150);  // 4 × 250 and 15 % on top
    EXPECT_EQ(loaded["version"], 2);

    EXPECT_EQ(errorCode(worker.command("dropDraft", {{"id", id}})), "");
    EXPECT_EQ(errorCode(worker.query("loadDocument", {{"id", id}})), "document.not_found");
  }
  // Refusals reach the page as their keys; nothing is left behind.
  const json refused = worker.command(
      "createDraft", {{"input", {{"type", "invoice"}, {"partyId", "ann"}, {"issueDate", "2026-01-02"},
                                 {"lines", {{{"description", "x"}, {"qty", -1}, {"rate", 1}}}}}}});
  EXPECT_EQ(errorCode(refused), "document.invalid_quantity");
  const json credit = worker.command(
      "createDraft", {{"input", {{"type", "credit_note"}, {"partyId", "ann"}, {"issueDate", "2026-01-02"}}}});
  EXPECT_EQ(errorCode(credit), "document.credit_note_from_return_only");
}

TEST(DocumentsWorker, EachKindAsksItsOwnPermissionOfTheStaffMember) {
  test::TestShop shop;
  shop.load(kShop);
  test::ShopWorker worker(shop.release());

  // The owner alone: every kind, nothing asked, no staff member recorded.
  const json purchaseId = worker.command("createDraft", {{"input", draftOf("purchase", "acme")}});
  ASSERT_TRUE(purchaseId.is_string()) << purchaseId.dump();
  const json ownerInvoice = worker.command("createDraft", {{"input", draftOf("invoice", "ann")}});
  ASSERT_TRUE(ownerInvoice.is_string()) << ownerInvoice.dump();
  EXPECT_EQ(worker.query("loadDocument", {{"id", ownerInvoice}})["createdBy"], nullptr);

  // A cashier holds sales.create but not purchases.manage.
  const json owner = worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}});
  ASSERT_EQ(errorCode(owner), "") << owner.dump();
  const json cashier = worker.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}});
  ASSERT_EQ(errorCode(cashier), "") << cashier.dump();
  const json cashierId = cashier["id"];
  ASSERT_EQ(errorCode(worker.command("staffSwitch", {{"id", cashierId}, {"pin", "1234"}})), "");

  struct Refused {
    const char* name;
    bool command;
    json args;
  };
  const std::vector<Refused> refused = {
      {"createDraft", true, {{"input", draftOf("purchase", "acme")}}},
      {"createDraft", true, {{"input", draftOf("purchase_order", "acme")}}},
      {"updateDraft", true, {{"id", purchaseId}, {"input", draftOf("purchase", "acme")}}},
      {"dropDraft", true, {{"id", purchaseId}}},
      {"loadDocument", false, {{"id", purchaseId}}},
  };
  for (const Refused& call : refused) {
    SCOPED_TRACE(call.name + (" " + call.args.dump()));
    const json reply = worker.call(call.command, call.name, call.args);
    EXPECT_EQ(errorCode(reply), "permission.denied");
    EXPECT_EQ(reply["error"]["message"], "Not allowed: purchases.manage");
  }

  // The purchase is untouched; the cashier may draft, save, read and drop an invoice, which
  // records who made it.
  const json invoice = worker.command("createDraft", {{"input", draftOf("invoice", "ann")}});
  ASSERT_TRUE(invoice.is_string()) << invoice.dump();
  json input = draftOf("invoice", "ann");
  input["lines"][0]["qty"] = 2000;
  EXPECT_EQ(errorCode(worker.command("updateDraft", {{"id", invoice}, {"input", input}})), "");
  const json loaded = worker.query("loadDocument", {{"id", invoice}});
  EXPECT_EQ(loaded["createdBy"], cashierId);
  EXPECT_EQ(loaded["total"], 500);
  EXPECT_EQ(errorCode(worker.command("dropDraft", {{"id", invoice}})), "");

  // Back to the owner: the purchase draft is still there as it was.
  ASSERT_EQ(errorCode(worker.command("staffSwitch", {{"id", owner["id"]}, {"pin", "9876"}})), "");
  const json purchase = worker.query("loadDocument", {{"id", purchaseId}});
  ASSERT_EQ(errorCode(purchase), "") << purchase.dump();
  EXPECT_EQ(purchase["version"], 1);
  EXPECT_EQ(purchase["lines"].size(), 1u);
}

}  // namespace
}  // namespace vorn::areas::documents
