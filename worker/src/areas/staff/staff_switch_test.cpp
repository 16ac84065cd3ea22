/*
 * Runs the staff commands through a worker over a database file and checks replies and error
 * codes. The tests cover permissions before and after a switch, the PIN lock and its timing, the
 * last user kept by the host, the shared permission cases and the app lock. Each test has its own
 * folder, and steps within a test build on the rows, failure counts and session left by the steps
 * before.
 */
#include <gtest/gtest.h>

#include "areas/staff/permissions.hpp"
#include "testing/shop_worker.hpp"
#include "testing/vector_cases.hpp"

namespace vorn::areas::staff {
namespace {

using nlohmann::json;
using test::errorCode;
using test::ShopWorker;

// Follows one shop from a lone owner to staff mode, so the order of the commands is part of the
// test.
TEST(StaffPermissions, OwnerAloneNeedsNoSessionAndACashierIsRefusedAfterTheSwitch) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  // Only the owner: nothing is checked, no session is needed.
  EXPECT_EQ(shop.command("settingsSave", {{"patch", {{"taxIdLabel", "VAT"}}}})["taxIdLabel"], "VAT");
  // Refused because the owner has no PIN yet; the same command succeeds once the PIN is set below.
  EXPECT_EQ(errorCode(shop.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}})),
            "staff.owner_pin_required");
  // A null id makes staffSetPin use the owner row, creating it if needed.
  ASSERT_EQ(shop.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
  json cashier = shop.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}});
  ASSERT_TRUE(cashier.contains("id")) << cashier;
  EXPECT_EQ(cashier["permissions"], json({"sales.create", "payments.record", "clients.manage"}));

  // The owner who added the first staff member keeps the session.
  EXPECT_EQ(shop.command("settingsSave", {{"patch", {{"taxIdLabel", "TIN"}}}})["taxIdLabel"], "TIN");
  // From here the session belongs to the cashier, whose three default permissions do not include
  // settings.manage.
  ASSERT_EQ(shop.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1234"}})["id"], cashier["id"]);
  json refused = shop.command("settingsSave", {{"patch", {{"taxIdLabel", "GST"}}}});
  EXPECT_EQ(errorCode(refused), "permission.denied");
  EXPECT_EQ(refused["error"]["message"], "Not allowed: settings.manage");
  EXPECT_EQ(errorCode(shop.command("staffCreate", {{"name", "Kamal"}, {"role", "cashier"}, {"pin", "4321"}})),
            "permission.denied");
  // After a lock nobody holds the session: every permission is refused.
  shop.command("staffLock");
  EXPECT_EQ(errorCode(shop.command("organizationSave", {{"name", "Shop"}})), "permission.denied");
}

// The clock moves only when the test moves it, so both sides of the lock's end can be checked to
// the millisecond.
TEST(StaffSwitch, FiveWrongPinsLockForFiveMinutesEvenForTheRightPin) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  shop.command("staffSetPin", {{"pin", "9876"}});
  json cashier = shop.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}});
  const json id = cashier["id"];
  // Four failures stay below the limit of five; the next try sets the lock.
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(errorCode(shop.command("staffSwitch", {{"id", id}, {"pin", "0000"}})), "staff.wrong_pin") << i;
  }
  EXPECT_EQ(errorCode(shop.command("staffSwitch", {{"id", id}, {"pin", "0000"}})), "staff.locked");
  // The count and the lock were kept although each command failed.
  shop.clock.ms += 299'999;
  // One millisecond is left of the 300000, so the right PIN is still refused.
  EXPECT_EQ(errorCode(shop.command("staffSwitch", {{"id", id}, {"pin", "1234"}})), "staff.locked");
  shop.clock.ms += 1;
  // After the lock the first wrong PIN counts as the first again.
  EXPECT_EQ(errorCode(shop.command("staffSwitch", {{"id", id}, {"pin", "0000"}})), "staff.wrong_pin");
  // Tries 2 to 4 bring the count to 4, one short of a new lock, so the right PIN below still gets
  // in.
  for (int i = 2; i <= 4; ++i) shop.command("staffSwitch", {{"id", id}, {"pin", "0000"}});
  EXPECT_EQ(shop.command("staffSwitch", {{"id", id}, {"pin", "1234"}})["id"], id);
  // The right PIN above set the count back to 0. Had it stayed at 4, this try would be the fifth
  // and answer staff.locked. A PIN of two digits is simply a wrong one here.
  EXPECT_EQ(errorCode(shop.command("staffSwitch", {{"id", id}, {"pin", "12"}})), "staff.wrong_pin");
}

// The count lives in the staff row, not in the worker's memory.
TEST(StaffSwitch, LockCountSurvivesAWorkerRestart) {
  vorn::test::TestFolder folder;
  json id;
  {
    // The inner block destroys this worker before the second one opens the same file.
    ShopWorker shop(folder.file("vorn.db"));
    shop.command("staffSetPin", {{"pin", "9876"}});
    id = shop.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}})["id"];
    for (int i = 0; i < 3; ++i) shop.command("staffSwitch", {{"id", id}, {"pin", "0000"}});
  }
  ShopWorker again(folder.file("vorn.db"));
  // Three failures were stored by the first worker, so this is the fourth and the next one, the
  // fifth, locks.
  EXPECT_EQ(errorCode(again.command("staffSwitch", {{"id", id}, {"pin", "0000"}})), "staff.wrong_pin");
  EXPECT_EQ(errorCode(again.command("staffSwitch", {{"id", id}, {"pin", "0000"}})), "staff.locked");
}

// The host is played by two handlers: one gives the start facts, the other receives the last user.
TEST(StaffSession, StartTakesTheLastUserFromTheHostNotFromThePage) {
  vorn::test::TestFolder folder;
  auto calls = std::make_shared<data::HostCalls>();
  // A start value that is neither an id nor null, so the checks below can tell that the host was
  // really called.
  json remembered = "none";
  std::string lastUser;
  // Captures lastUser by reference, so the value set before the second worker starts is the one it
  // receives.
  auto facts = calls->serve("staff.startFacts", [&](json, data::HostReply reply) {
    reply.resolve({{"ownPc", false}, {"ownerAccount", false}, {"lastUserId", lastUser}});
  });
  auto keep = calls->serve("staff.lastUser", [&](json args, data::HostReply reply) {
    remembered = args["id"];
    reply.resolve(nullptr);
  });
  json a;
  json b;
  {
    ShopWorker shop(folder.file("vorn.db"), calls);
    shop.command("staffSetPin", {{"pin", "9876"}});
    a = shop.command("staffCreate", {{"name", "Amal"}, {"role", "cashier"}, {"pin", "1111"}})["id"];
    b = shop.command("staffCreate", {{"name", "Bimal"}, {"role", "accountant"}, {"pin", "2222"}})["id"];
    EXPECT_EQ(shop.command("staffSwitch", {{"id", b}, {"pin", "2222"}})["id"], b);
    // staffSwitch waits for the host call before it replies, so the id has already arrived here.
    EXPECT_EQ(remembered, b);
    EXPECT_EQ(shop.command("staffLock"), nullptr);
    // Locking makes the host forget the person: the id it receives is null.
    EXPECT_EQ(remembered, nullptr);
  }

  // A new worker: the page names Amal, the host remembers Bimal.
  lastUser = b.get<std::string>();
  ShopWorker next(folder.file("vorn.db"), calls);
  json named = next.command("staffStart", {{"lastUserId", a}, {"ownerAccount", true}, {"ownPc", false}});
  // The start command takes no facts from the page: the arguments are refused and the error names
  // the field.
  EXPECT_EQ(errorCode(named), "worker.bad_args");
  EXPECT_EQ(named["error"]["details"].value("field", ""), "lastUserId") << named;
  json view = next.command("staffStart");
  EXPECT_EQ(view["mode"], true);
  // Bimal's session opens without a PIN, from the host's lastUserId alone.
  EXPECT_EQ(view["active"]["id"], b);
  EXPECT_EQ(view["active"]["permissions"],
            json({"payments.record", "purchases.manage", "expenses.manage", "reports.view",
                  "commission.viewAll"}));
}

// The cases the staff pages run too, over the same permissions file.
TEST(StaffPermissions, SharedCasesOfDefaultsAndEffectivePermissions) {
  static const json file = data::loadVectorFile("permissions.json");
  // With an empty list the loop would check nothing and the test would still pass.
  ASSERT_FALSE(file.at("cases").empty());
  for (const json& c : file.at("cases")) {
    SCOPED_TRACE(c.at("id").get<std::string>());
    const auto expected = c.at("expect").get<std::vector<std::string>>();
    // A "defaults" case needs the role alone. The others also give the stored permissions text and
    // its version, where null means no version.
    if (c.at("kind") == "defaults") {
      EXPECT_EQ(roleDefaults(c.at("role").get<std::string>()), expected);
    } else {
      const std::optional<std::int64_t> version =
          c.at("version").is_null() ? std::nullopt : std::optional<std::int64_t>(c.at("version"));
      EXPECT_EQ(effectivePermissions(c.at("role").get<std::string>(), c.at("stored").get<std::string>(), version),
                expected);
    }
  }
}


}  // namespace
}  // namespace vorn::areas::staff

namespace vorn::areas::staff {
namespace {

// The gate stops commands but not queries, which lets the test look at the database while the lock
// is engaged.
TEST(AppLockGate, TheWorkerRefusesCommandsWhileTheHostLockIsEngaged) {
  vorn::test::TestFolder folder;
  auto gate = std::make_shared<data::AppLockGate>();
  test::ShopWorker shop(folder.file("vorn.db"), nullptr, gate);
  gate->engage();
  nlohmann::json refused = shop.command("settingsSave", {{"patch", {{"taxIdLabel", "VAT"}}}});
  EXPECT_EQ(test::errorCode(refused), "lock.app_locked");
  EXPECT_EQ(test::errorCode(shop.command("staffSetPin", {{"pin", "1234"}})), "lock.app_locked");
  // staffSetPin without an id would have created the owner row, so an empty list shows it was
  // stopped before that.
  EXPECT_EQ(shop.query("staffList"), nlohmann::json::array());  // nothing was written
  gate->release();
  // The same command as above now succeeds, so the gate alone caused the refusal.
  EXPECT_EQ(shop.command("settingsSave", {{"patch", {{"taxIdLabel", "VAT"}}}})["taxIdLabel"], "VAT");
}

}  // namespace
}  // namespace vorn::areas::staff
