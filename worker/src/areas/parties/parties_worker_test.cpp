// Parties through the real worker: the replies and changed topics a page gets, and the
// access rule of a staff member who may not manage clients.
#include <gtest/gtest.h>

#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::parties {
namespace {

using nlohmann::json;
using test::errorCode;

TEST(PartiesWorker, OnlyStaffWhoManageClientsChangeParties) {
  test::TestShop shop;
  test::ShopWorker worker(shop.release());

  const json made = worker.command(
      "partyCreate", {{"kind", "client"}, {"name", "Ann"}, {"phone", "077 123 4567"}});
  ASSERT_EQ(errorCode(made), "") << made.dump();
  EXPECT_EQ(worker.changedBefore(), json({"parties"}));

  ASSERT_EQ(errorCode(worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})), "");
  const json accountant =
      worker.command("staffCreate", {{"name", "Kamal"}, {"role", "accountant"}, {"pin", "1234"}});
  ASSERT_EQ(errorCode(accountant), "") << accountant.dump();
  ASSERT_EQ(errorCode(worker.command("staffSwitch", {{"id", accountant["id"]}, {"pin", "1234"}})),
            "");

  const json refused =
      worker.command("partyUpdate", {{"id", made["id"]}, {"patch", {{"name", "Changed"}}}});
  EXPECT_EQ(errorCode(refused), "permission.denied");
  EXPECT_EQ(refused["error"]["message"], "Not allowed: clients.manage");
  EXPECT_EQ(errorCode(worker.command("categoryCreate", {{"name", "Retail"}, {"kind", "client"}})),
            "permission.denied");

  // Reading needs no right: the list still shows Ann as she was.
  const json page =
      worker.query("partyPage", {{"kind", "client"}, {"search", "ann"}, {"limit", 10}});
  ASSERT_EQ(errorCode(page), "") << page.dump();
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_EQ(page["rows"][0]["name"], "Ann");
  EXPECT_EQ(page["rows"][0]["version"], 1);
  const json share = worker.query("partyHub", {{"kind", "client"}, {"id", made["id"]}});
  EXPECT_EQ(share["whatsapp"]["phone"], "077 123 4567");
}

}  // namespace
}  // namespace vorn::areas::parties
