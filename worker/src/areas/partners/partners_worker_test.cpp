// Partners through the real worker: every change to a partner or its account needs the
// right to manage partners, so a cashier calling the commands directly is refused and the
// partner stays as it was.
#include <gtest/gtest.h>

#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::partners {
namespace {

using nlohmann::json;
using test::errorCode;

TEST(PartnersWorker, OnlyStaffWhoManagePartnersChangeThem) {
  test::TestShop shop;
  test::ShopWorker worker(shop.release());

  const json made = worker.command(
      "partnerSave", {{"existingId", nullptr},
                      {"partner", {{"name", "Nimal"}, {"rule", {{"kind", "full"}, {"bp", 0}}}}},
                      {"opening", nullptr},
                      {"previous", nullptr}});
  ASSERT_EQ(errorCode(made), "") << made.dump();
  const std::string id = made.get<std::string>();
  const json paid = worker.command("partnerSettle", {{"partnerId", id},
                                                     {"amount", 5000},
                                                     {"way", "paid_to_partner"},
                                                     {"on", "2026-12-01"}});
  ASSERT_EQ(errorCode(paid), "") << paid.dump();

  ASSERT_EQ(errorCode(worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})), "");
  const json cashier =
      worker.command("staffCreate", {{"name", "Kamal"}, {"role", "cashier"}, {"pin", "1234"}});
  ASSERT_EQ(errorCode(cashier), "") << cashier.dump();
  ASSERT_EQ(errorCode(worker.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1234"}})),
            "");

  const std::pair<const char*, json> calls[] = {
      {"partnerSave",
       {{"existingId", id}, {"partner", {{"name", "Changed"}}}, {"opening", nullptr}}},
      {"partnerSave",
       {{"existingId", nullptr}, {"partner", {{"name", "Another"}}}, {"opening", nullptr}}},
      {"partnerSettle",
       {{"partnerId", id}, {"amount", 100}, {"way", "received_from_partner"}, {"on", "2026-12-02"}}},
      {"partnerVoidEntry", {{"id", paid}}},
      {"partnerArchive", {{"id", id}}},
      {"partnerRestore", {{"id", id}}},
  };
  for (const auto& [name, args] : calls) {
    const json refused = worker.command(name, args);
    EXPECT_EQ(errorCode(refused), "permission.denied") << name << " " << refused.dump();
  }

  // Nothing changed: the name, the one live payment and the balance are as the owner left them.
  const json page = worker.query("partnerPage", {{"id", id}});
  ASSERT_EQ(errorCode(page), "") << page.dump();
  EXPECT_EQ(page["partner"]["name"], "Nimal");
  EXPECT_EQ(page["partner"]["archivedAt"], nullptr);
  ASSERT_EQ(page["account"]["lines"].size(), 1u);
  EXPECT_EQ(page["account"]["balance"], -5000);
  const json list = worker.query("partnerList", {{"search", ""}, {"archived", true}});
  EXPECT_EQ(list["rows"].size(), 1u);
}

}  // namespace
}  // namespace vorn::areas::partners
