// The staff form through a real worker: what it loads, the edits of a member's details,
// role, permissions and partner, and the open invite a member is stored with. Every refusal
// answers its key and leaves the member as it was.
#include <gtest/gtest.h>

#include "testing/shop_worker.hpp"
#include "testing/worker_support.hpp"

namespace vorn::areas::staff {
namespace {

using nlohmann::json;
using test::errorCode;
using test::ShopWorker;

json addPartner(ShopWorker& shop, const char* name) {
  return shop.command("partnerSave", {{"existingId", nullptr},
                                      {"partner", {{"name", name}, {"phone", "0771234567"}, {"note", ""},
                                                   {"rule", {{"kind", "full"}, {"bp", 0}}}}},
                                      {"opening", nullptr},
                                      {"previous", nullptr}});
}

TEST(StaffForm, LoadsAMemberWithTheActivePartnersAndSavesItsChanges) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  ASSERT_EQ(shop.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
  const json zed = addPartner(shop, "Zed");
  const json anna = addPartner(shop, "anna");
  const json old = addPartner(shop, "Old");
  ASSERT_EQ(shop.command("partnerArchive", {{"id", old}}), nullptr);
  const json nimal = shop.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}})["id"];
  shop.command("staffCreate", {{"name", "Kamal"}, {"role", "cashier"}, {"pin", "4321"}});

  // The form: the member, and the partners to link by name whatever their case.
  const json form = shop.query("staffForm", {{"id", nimal}});
  EXPECT_EQ(form["member"]["name"], "Nimal");
  EXPECT_EQ(form["partners"], (json{{{"id", anna}, {"name", "anna"}}, {{"id", zed}, {"name", "Zed"}}}));
  EXPECT_EQ(shop.query("staffForm", {{"id", ""}})["member"], nullptr);
  EXPECT_EQ(shop.query("staffForm", {{"id", "nobody"}})["member"], nullptr);

  const json saved = shop.command(
      "staffUpdate", {{"id", nimal},
                      {"patch", {{"name", " Nimal P "}, {"phone", " 0771 "}, {"email", "nimal@shop.lk"},
                                 {"role", "accountant"}, {"permissions", {"reports.view", "no.such"}},
                                 {"partnerId", anna}}}});
  EXPECT_EQ(saved["name"], "Nimal P");
  EXPECT_EQ(saved["phone"], "0771");
  EXPECT_EQ(saved["email"], "nimal@shop.lk");
  EXPECT_EQ(saved["role"], "accountant");
  EXPECT_EQ(saved["permissions"], json({"reports.view"}));  // names outside the catalogue dropped
  EXPECT_EQ(saved["partnerId"], anna);
  EXPECT_EQ(shop.query("staffForm", {{"id", nimal}})["member"], saved);

  struct Case {
    const char* what;
    json patch;
    const char* key;
  };
  const Case refusals[] = {
      {"another member's name", {{"name", " kamal "}}, "staff.duplicate_name"},
      {"a blank name", {{"name", "  "}}, "staff.name_required"},
      {"an email without its domain", {{"email", "nimal@"}}, "staff.invalid_email"},
      {"the owner's role", {{"role", "owner"}}, "staff.invalid_role"},
      {"an archived partner", {{"partnerId", old}}, "partner.not_found"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorCode(shop.command("staffUpdate", {{"id", nimal}, {"patch", c.patch}})), c.key);
    EXPECT_EQ(shop.query("staffForm", {{"id", nimal}})["member"], saved);
  }
  EXPECT_EQ(errorCode(shop.command("staffUpdate", {{"id", "nobody"}, {"patch", {{"name", "X"}}}})),
            "staff.not_found");

  // The owner's details change; its role and partner are not the form's to change.
  const json owner = shop.query("staffList")[0];
  ASSERT_EQ(owner["role"], "owner");
  const json ownerSaved =
      shop.command("staffUpdate", {{"id", owner["id"]}, {"patch", {{"name", "Sunil"}, {"role", "cashier"}, {"partnerId", zed}}}});
  EXPECT_EQ(ownerSaved["name"], "Sunil");
  EXPECT_EQ(ownerSaved["role"], "owner");
  EXPECT_EQ(ownerSaved["partnerId"], nullptr);
}

TEST(StaffForm, AnOpenInviteIsStoredTrimmedAndCleared) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  ASSERT_EQ(shop.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
  const json nimal = shop.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}})["id"];

  json member = shop.command("staffSetInvite", {{"id", nimal}, {"inviteId", " inv-7 "}});
  EXPECT_EQ(member["inviteId"], "inv-7");
  EXPECT_EQ(member["pending"], false);  // a member with a PIN is no one's pending invite
  member = shop.command("staffSetInvite", {{"id", nimal}, {"inviteId", nullptr}});
  EXPECT_EQ(member["inviteId"], nullptr);
  EXPECT_EQ(shop.query("staffForm", {{"id", nimal}})["member"], member);
  EXPECT_EQ(errorCode(shop.command("staffSetInvite", {{"id", "nobody"}, {"inviteId", "inv-8"}})), "staff.not_found");

  // A cashier cannot store invites.
  ASSERT_EQ(shop.command("staffSwitch", {{"id", nimal}, {"pin", "1234"}})["id"], nimal);
  EXPECT_EQ(errorCode(shop.command("staffSetInvite", {{"id", nimal}, {"inviteId", "inv-9"}})), "permission.denied");
}

}  // namespace
}  // namespace vorn::areas::staff
