// The staff rows follow the team online: accepted invitations take over their placeholders,
// new members get rows, members without an e-mail are left alone, and a second pass changes
// nothing.
#include <gtest/gtest.h>

#include "testing/shop_worker.hpp"
#include "testing/worker_support.hpp"

namespace vorn::areas::staff {
namespace {

using nlohmann::json;
using test::ShopWorker;

// Carries "no.such" beside a known permission, so a row made from it shows that unknown names are
// dropped.
json member(const char* id, const char* name, json email, const char* status = "active") {
  return {{"id", id},
          {"name", name},
          {"email", email},
          {"role", "manager"},
          {"permissions", {"reports.view", "no.such"}},
          {"status", status}};
}

// Null when no row has exactly this name, which lets a test check that a row is absent.
json rowNamed(ShopWorker& shop, const std::string& name) {
  for (const json& row : shop.query("staffList", json::object()))
    if (row["name"] == name) return row;
  return nullptr;
}

TEST(StaffLinkAccepted, LinksPlaceholdersAddsNewMembersAndSkipsThoseWithoutEmail) {
  vorn::test::TestFolder folder;
  ShopWorker shop(folder.file("vorn.db"));
  // staffCreate refuses to add anyone until the owner has a PIN.
  ASSERT_EQ(shop.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
  // An invite in place of a PIN makes this row a placeholder. Its mixed-case e-mail meets m1's
  // padded, lower-case one below, so the link works only if both are trimmed and folded.
  const json sunil = shop.command("staffCreate", {{"name", "Sunil"},
                                                  {"role", "cashier"},
                                                  {"email", "Sunil@Shop.lk"},
                                                  {"inviteId", "inv-1"}})["id"];

  const json members = {member("m1", "Sunil S", " sunil@shop.lk "),
                        member("m2", "No Mail", nullptr),
                        member("m3", "Kamal", "kamal@shop.lk", "suspended")};
  // Sunil's placeholder is linked and Kamal gets a new row, which makes 2; m2 has no e-mail and is
  // skipped.
  EXPECT_EQ(shop.command("staffLinkAccepted", {{"members", members}}), json({{"changed", 2}}));
  const json linked = rowNamed(shop, "Sunil");
  // The same id shows the placeholder was updated in place, and it keeps its own name, not m1's
  // "Sunil S".
  EXPECT_EQ(linked["id"], sunil);
  EXPECT_EQ(linked["memberId"], "m1");
  EXPECT_EQ(linked["inviteId"], nullptr);
  const json kamal = rowNamed(shop, "Kamal");
  ASSERT_TRUE(kamal.is_object());
  EXPECT_EQ(kamal["memberId"], "m3");
  // Any status other than "active" is stored as turned off.
  EXPECT_EQ(kamal["active"], false);
  EXPECT_EQ(kamal["permissions"], json({"reports.view"}));
  EXPECT_EQ(rowNamed(shop, "No Mail"), nullptr);

  // m1 and m3 are now found by member id and no open placeholder is left, so nothing is written.
  EXPECT_EQ(shop.command("staffLinkAccepted", {{"members", members}}), json({{"changed", 0}}));

  // A second placeholder for a member who already has a row goes away.
  shop.command("staffCreate", {{"name", "Sunil again"},
                               {"role", "cashier"},
                               {"email", "sunil@shop.lk"},
                               {"inviteId", "inv-2"}});
  // m1 already has a row, so the new placeholder is deleted, the 1 change counted. Nothing is on
  // record under it, which would have kept it.
  EXPECT_EQ(shop.command("staffLinkAccepted", {{"members", members}}), json({{"changed", 1}}));
  EXPECT_EQ(rowNamed(shop, "Sunil again"), nullptr);
}

}  // namespace
}  // namespace vorn::areas::staff
