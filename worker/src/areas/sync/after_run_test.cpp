// After a good run: the owner's PC links its staff rows to the team online (when due, never
// on a staff member's own PC, which waits for its row), and pictures go up and come down,
// each name asked for again only after its pause.
#include <gtest/gtest.h>

#include <algorithm>

#include "areas/sync/after_run.hpp"
#include "areas/sync/hosted_shop_double_test.hpp"
#include "data/topics.hpp"

// Named: the tests are built as one unit with the other sync tests.
namespace vorn::test::after_run_test {

using nlohmann::json;

const json kStart = {{"start", true}};
constexpr std::int64_t kMinute = 60000;

std::string kindOf(const json& result) { return result.is_object() ? result.value("kind", "") : result.dump(); }

// The host calls made since the last look, then forgotten.
std::vector<std::string> takeCalls(ShopPc& pc) {
  std::vector<std::string> out;
  for (const std::string& path : pc.hostCalls)
    if (!path.starts_with("live.")) out.push_back(path);
  pc.hostCalls.clear();
  return out;
}

json setupOf(ShopPc& pc) { return pc.query("syncStatus")["setup"]; }

TEST(SyncAfterRun, TheOwnersPcLinksTheTeamAndTheMembersPcWaitsForItsRow) {
  HostedShopDouble shop;
  ShopPc a{shop, "pc-a"};
  ShopPc b{shop, "pc-b"};
  a.load("party alice client\nproduct pen");
  ASSERT_EQ(a.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
  const std::string sunil = a.command("staffCreate", {{"name", "Sunil"},
                                                      {"role", "cashier"},
                                                      {"email", "Sunil@Shop.lk"},
                                                      {"inviteId", "inv-1"}})["id"]
                                .get<std::string>();
  const json team = {{"members",
                      {{{"id", "m1"},
                        {"name", "Sunil S"},
                        {"email", " sunil@shop.lk "},
                        {"role", "cashier"},
                        {"permissions", {"sales.create"}},
                        {"status", "active"},
                        {"linked", true},
                        {"picture", nullptr}}}}};
  bool teamFails = false;
  a.host = [&](const std::string& path, const json&) -> json {
    if (path == "team" && !teamFails) return team;
    throw data::DomainError("offline", "No connection");
  };
  auto memberOf = [&](ShopPc& pc) {
    auto row = pc.db().get("SELECT member_id, invite_id FROM staff WHERE id = ?1", sunil);
    return row ? row->toJson() : json(nullptr);
  };

  ASSERT_EQ(kindOf(a.longCall("syncNow", kStart)), "synced");
  EXPECT_EQ(takeCalls(a), std::vector<std::string>{"team"});
  EXPECT_EQ(memberOf(a), (json{{"member_id", "m1"}, {"invite_id", nullptr}}));

  // The member's own PC joins before the link went out: it waits for its details.
  b.controller().link = {true, shop.shopId, true, "m1"};
  ASSERT_EQ(kindOf(b.longCall("syncNow", {{"setup", true}})), "synced");
  EXPECT_EQ(memberOf(b)["member_id"], nullptr);
  EXPECT_EQ(setupOf(b), (json{{"kind", "staffWaiting"}}));

  // The next run sends the link; the team is not read again so soon.
  ASSERT_EQ(kindOf(a.longCall("syncNow")), "synced");
  EXPECT_EQ(takeCalls(a), std::vector<std::string>{});
  ASSERT_EQ(kindOf(b.longCall("syncNow")), "synced");
  EXPECT_EQ(memberOf(b)["member_id"], "m1");
  EXPECT_EQ(setupOf(b), nullptr);
  EXPECT_EQ(std::count(b.hostCalls.begin(), b.hostCalls.end(), "team"), 0) << "a staff PC never reads the team";
  // Once its details are here, a sync asked on the member's PC needs what the sync page needs.
  EXPECT_EQ(b.longCall("syncNow"), (json{{"error", "permission.denied"}}));

  // Six hours on it is due again; a failure leaves the run good and makes the next one due.
  a.clock.ms += 6 * 60 * kMinute;
  teamFails = true;
  EXPECT_EQ(kindOf(a.longCall("syncNow")), "synced");
  EXPECT_EQ(kindOf(a.longCall("syncNow")), "synced");
  EXPECT_EQ(takeCalls(a), (std::vector<std::string>{"team", "team"}));
  teamFails = false;
  a.longCall("syncNow");
  a.longCall("syncNow");
  EXPECT_EQ(takeCalls(a), std::vector<std::string>{"team"});
}

TEST(SyncAfterRun, PictureNamesInUseAreTheSharedOnesBehindThisPcsPrefix) {
  HostedShopDouble shop;
  ShopPc a{shop, "pc-a"};
  a.load("party alice client\nproduct p1\nproduct p2\nproduct p3\nproduct p4\nproduct p5\nproduct p6\n"
         "document inv1 invoice party=alice");
  const std::string longStem(102, 'x');
  const std::pair<const char*, std::string> products[] = {
      {"p1", "vpos-desktop:images/shelf_1.png"},
      {"p2", "vpos-desktop:images/-dash.png"},         // must begin with a letter or digit
      {"p3", "vpos-desktop:images/photo.gif"},         // not a picture type the shop shares
      {"p4", "other:images/elsewhere.png"},            // not this PC's prefix
      {"p5", "vpos-desktop:images/sub/inner.png"},     // a folder
      {"p6", "vpos-desktop:images/" + longStem + ".webp"},  // stem over 101 characters
  };
  for (const auto& [id, uri] : products) a.db().run("UPDATE product SET image_uri = ?2 WHERE id = ?1", std::string(id), uri);
  a.db().run("UPDATE document SET images = ?1 WHERE id = 'inv1'",
             json::array({"vpos-desktop:images/A-2.jpeg", "vpos-desktop:images/shelf_1.png", "bare.png"}).dump());
  EXPECT_EQ(areas::sync::pictureNamesInUse(a.db()), (std::vector<std::string>{"A-2.jpeg", "shelf_1.png"}));
}

TEST(SyncAfterRun, PicturesGoUpOnceComeDownWhenMissingAndWaitTheirPauses) {
  HostedShopDouble shop;
  ShopPc a{shop, "pc-a"};
  a.load("product here\nproduct there");
  a.db().run("UPDATE product SET image_uri = 'vpos-desktop:images/here.png' WHERE id = 'here'");
  a.db().run("UPDATE product SET image_uri = 'vpos-desktop:images/there.jpg' WHERE id = 'there'");
  bool delivered = false;
  bool unavailable = false;
  json asked = json::object();
  a.host = [&](const std::string& path, const json& args) -> json {
    if (path == "team") return {{"members", json::array()}};
    asked[path] = args.at(0);
    if (path == "pictures.present") return json::array({"here.png"});
    if (unavailable) throw data::DomainError("pictures.unavailable", "The shop's Cloudinary is not connected");
    if (path == "pictures.upload") return {{"uploaded", args.at(0)}, {"failed", json::array()}};
    if (path == "pictures.download") {
      if (!delivered) return {{"downloaded", json::array()}, {"missing", args.at(0)}, {"failed", json::array()}};
      return {{"downloaded", args.at(0)}, {"missing", json::array()}, {"failed", json::array()}};
    }
    throw data::DomainError("offline", "No connection");
  };
  using Calls = std::vector<std::string>;

  ASSERT_EQ(kindOf(a.longCall("syncNow", kStart)), "synced");
  EXPECT_EQ(takeCalls(a), (Calls{"team", "pictures.present", "pictures.upload", "pictures.download"}));
  EXPECT_EQ(asked["pictures.present"], json::array({"here.png", "there.jpg"}));
  EXPECT_EQ(asked["pictures.upload"], json::array({"here.png"}));
  EXPECT_EQ(asked["pictures.download"], json::array({"there.jpg"}));

  // Uploaded once; the missing one waits 30 minutes.
  a.announced.clear();
  a.longCall("syncNow");
  EXPECT_EQ(takeCalls(a), Calls{"pictures.present"});
  EXPECT_EQ(std::count_if(a.announced.begin(), a.announced.end(),
                          [](const std::vector<std::string>& t) { return t.size() == data::allTopics().size(); }),
            0);
  a.clock.ms += 30 * kMinute;
  delivered = true;
  a.announced.clear();
  a.longCall("syncNow");
  EXPECT_EQ(takeCalls(a), (Calls{"pictures.present", "pictures.download"}));
  const auto everything = [&] {
    return std::count_if(a.announced.begin(), a.announced.end(),
                         [](const std::vector<std::string>& topics) { return topics.size() == data::allTopics().size(); });
  };
  EXPECT_EQ(everything(), 1) << "pictures on screen reload";

  // A shop without its picture service is not asked for an hour.
  a.db().run("UPDATE product SET image_uri = 'vpos-desktop:images/new.png' WHERE id = 'there'");
  unavailable = true;
  a.longCall("syncNow");
  EXPECT_EQ(takeCalls(a), (Calls{"pictures.present", "pictures.download"}));
  a.clock.ms += 59 * kMinute;
  a.longCall("syncNow");
  EXPECT_EQ(takeCalls(a), Calls{});
  a.clock.ms += 2 * kMinute;
  a.longCall("syncNow");
  EXPECT_EQ(takeCalls(a), (Calls{"pictures.present", "pictures.download"}));
}

}  // namespace vorn::test::after_run_test
