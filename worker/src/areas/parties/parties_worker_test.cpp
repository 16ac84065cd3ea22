// Parties through the real worker: the replies and changed topics a page gets, the access
// rule of a staff member who may not manage clients, and what a staff member who may not
// manage purchases sees of a supplier.
#include <gtest/gtest.h>

#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::parties {
namespace {

using nlohmann::json;
using test::errorCode;

// The first commands run with the right to manage clients. After the switch to an accountant, the
// same kind of command is refused while queries still answer.
TEST(PartiesWorker, OnlyStaffWhoManageClientsChangeParties) {
  test::TestShop shop;
  // The worker takes the shop over here, so from now on the test reaches the data only through
  // worker calls.
  test::ShopWorker worker(shop.release());

  const json made = worker.command(
      "partyCreate", {{"kind", "client"}, {"name", "Ann"}, {"phone", "077 123 4567"}});
  // A failure comes back inside the reply instead of being thrown, so each step checks for an
  // empty code before its result is used.
  ASSERT_EQ(errorCode(made), "") << made.dump();
  EXPECT_EQ(worker.changedBefore(), json({"parties"}));

  ASSERT_EQ(errorCode(worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})), "");
  const json accountant =
      worker.command("staffCreate", {{"name", "Kamal"}, {"role", "accountant"}, {"pin", "1234"}});
  ASSERT_EQ(errorCode(accountant), "") << accountant.dump();
  // Later calls run as this staff member, which is why Ann had to be created earlier.
  ASSERT_EQ(errorCode(worker.command("staffSwitch", {{"id", accountant["id"]}, {"pin", "1234"}})),
            "");

  const json refused =
      worker.command("partyUpdate", {{"id", made["id"]}, {"patch", {{"name", "Changed"}}}});
  EXPECT_EQ(errorCode(refused), "permission.denied");
  // The message names the missing permission, showing that the refusal came from the client right
  // and not from another check.
  EXPECT_EQ(refused["error"]["message"], "Not allowed: clients.manage");
  EXPECT_EQ(errorCode(worker.command("categoryCreate", {{"name", "Retail"}, {"kind", "client"}})),
            "permission.denied");

  // Reading needs no right: the list still shows Ann as she was.
  const json page =
      worker.query("partyPage", {{"kind", "client"}, {"search", "ann"}, {"limit", 10}});
  ASSERT_EQ(errorCode(page), "") << page.dump();
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_EQ(page["rows"][0]["name"], "Ann");
  // Still the version from creation, so the refused patch wrote nothing.
  EXPECT_EQ(page["rows"][0]["version"], 1);
  const json share = worker.query("partyHub", {{"kind", "client"}, {"id", made["id"]}});
  EXPECT_EQ(share["whatsapp"]["phone"], "077 123 4567");
}

// Supplier figures are built from purchases, yet they must stay readable for someone who is
// refused the purchase lists themselves.
TEST(PartiesWorker, ASuppliersStatementAndInsightAreOpenToStaffWithoutThePurchaseRight) {
  test::TestShop shop;
  shop.load(
      "party acme supplier\n"
      "document po1 purchase_order party=acme number=PO-1\n"
      "document pur1 purchase party=acme number=PUR-1\n");
  // Dates and totals are set by SQL while the test still holds the shop, before it is released to
  // the worker.
  shop.db().run("UPDATE document SET issue_date = '2026-03-01', total = 40000 WHERE id = 'po1'");
  shop.db().run("UPDATE document SET issue_date = '2026-03-02', total = 25000 WHERE id = 'pur1'");
  test::ShopWorker worker(shop.release());
  ASSERT_EQ(errorCode(worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})), "");
  // A cashier may manage clients and suppliers but not purchases.
  const json cashier = worker.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}});
  ASSERT_EQ(errorCode(worker.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1234"}})), "");
  // Proves that the cashier really lacks the purchase right. Without this, the successful queries
  // below would show nothing.
  EXPECT_EQ(errorCode(worker.query("docList", {{"tab", "purchase-orders"}, {"limit", 10}})), "permission.denied");

  const json insight = worker.query("partyInsight", {{"kind", "supplier"}, {"id", "acme"}, {"today", "2026-03-20"},
                                                     {"trend", {{"by", "month"}, {"count", 2}}}});
  ASSERT_EQ(errorCode(insight), "") << insight.dump();
  // The order of 1 March is 19 days old on 20 March, and its whole 40000 lands in the first of the
  // three age buckets.
  EXPECT_EQ(insight["insight"]["pendingOrders"], json({{"count", 1}, {"amount", 40000}, {"buckets", {40000, 0, 0}}}));
  EXPECT_EQ(insight["insight"]["grossSales"], 25000);
  // Only the purchase is owed. Had the open order counted too, this would be 65000.
  EXPECT_EQ(insight["insight"]["balance"], 25000);
  const json statement = worker.query("partyStatement", {{"kind", "supplier"}, {"id", "acme"}, {"limit", 50}});
  ASSERT_EQ(errorCode(statement), "") << statement.dump();
  EXPECT_EQ(statement["rows"][0]["reference"], "PUR-1");
}

}  // namespace
}  // namespace vorn::areas::parties
