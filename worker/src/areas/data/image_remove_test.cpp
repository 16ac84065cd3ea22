/*
 * Removes pictures through a worker over a seeded shop file and checks two results: the fileUnused
 * answer, and the stored lists with their row versions. Removal takes a reference out of the
 * documents first, then tells whether anything else in the shop still shows the picture. The
 * stored rows are read back after the worker's block has ended, so they show what reached the
 * file. Bad arguments and a refused cashier must leave the rows as seeded.
 */
#include <gtest/gtest.h>

#include "areas/data/image_test_support.hpp"

namespace vorn::areas::shop_data {
namespace {

using nlohmann::json;
using namespace test;
using areas::test::errorCode;

// inv1 names a.png twice, so one removal has to take out both. inv4 shows aa.png, which ends like
// a.png: a match on the end of the name would change inv4 by mistake.
constexpr const char* kShop = R"(
inv1 invoice INV-1 sale 100 ["@a.png", "@b.png", "@a.png"]
inv2 invoice INV-2 sale 200 ["@a.png"]
pos1 invoice POS-1 till 300 ["@a.png", "@c.png"]
inv3 invoice INV-3 sale 400 ["@shared.png"]
inv4 invoice INV-4 sale 500 ["@aa.png"]
)";

json remove(areas::test::ShopWorker& shop, const char* tab, const std::string& name) {
  return shop.command("imageRemove", {{"tab", tab}, {"uri", std::string(kRef) + name}});
}

TEST(ImageRemove, TakesThePictureOffEveryDocumentWhateverTheTab) {
  data::test::TempFolder folder;
  seedDocuments(folder.file("vorn.db"), kShop);
  {
    auto shop = dataWorker(folder.file("vorn.db"));
    // From the till tab, ordinary documents that show it lose it too; a list left empty
    // is stored as null.
    EXPECT_EQ(remove(*shop, "pos", "a.png"), json({{"fileUnused", true}}));
    EXPECT_EQ(remove(*shop, "invoice", "c.png"), json({{"fileUnused", true}}));
    // A picture no document shows changes nothing and is unused.
    EXPECT_EQ(remove(*shop, "invoice", "zzz.png"), json({{"fileUnused", true}}));
  }
  // Versions count the removals that touched a document: inv1 lost two copies of a.png in one step
  // (v2), pos1 lost a.png and then c.png (v3), and the untouched inv3 and inv4 stay at v1.
  EXPECT_EQ(renderDocuments(folder.file("vorn.db")),
            "inv1 v2 [\"@b.png\"]\n"
            "inv2 v2 null\n"
            "inv3 v1 [\"@shared.png\"]\n"
            "inv4 v1 [\"@aa.png\"]\n"
            "pos1 v3 null\n");
}

TEST(ImageRemove, APictureStillUsedElsewhereKeepsItsFile) {
  data::test::TempFolder folder;
  seedDocuments(folder.file("vorn.db"), kShop);
  {
    auto db = data::test::openShop(folder.file("vorn.db"));
    const std::string org = db->get("SELECT id FROM organization LIMIT 1")->get<std::string>(0);
    db->run("UPDATE organization SET signature_path = ?1, logo_path = ?2", std::string(kRef) + "sign.png",
            std::string(kRef) + "logo.png");
    db->run("INSERT INTO product (id, org_id, name, unit, image_uri, created_at, updated_at) VALUES ('pr1', ?1, 'Pen', 'pc', ?2, 1, 1)",
            org, std::string(kRef) + "shared.png");
    // inv4 now shows both the logo and the signature, so each of them is in use in two places.
    db->run("UPDATE document SET images = ?1 WHERE id = 'inv4'",
            std::string("[\"") + kRef + "logo.png\", \"" + kRef + "sign.png\"]");
  }
  auto shop = dataWorker(folder.file("vorn.db"));
  // The product still shows it: the documents lose it, the file stays.
  EXPECT_EQ(remove(*shop, "invoice", "shared.png"), json({{"fileUnused", false}}));
  EXPECT_EQ(shop->query("imageList", {{"tab", "invoice"}}).dump().find("shared.png"), std::string::npos);
  // The signature is cleared only when it is the picture named; the logo keeps it in use.
  EXPECT_EQ(remove(*shop, "signature", "other.png"), json({{"fileUnused", true}}));
  EXPECT_EQ(renderList(shop->query("imageList", {{"tab", "signature"}})), "@sign.png:\n");
  // The organization row lets go of the picture, but inv4 still shows it, so the file is in use.
  // Taking it off inv4 next removes the last use and the answer turns true.
  EXPECT_EQ(remove(*shop, "signature", "sign.png"), json({{"fileUnused", false}}));
  EXPECT_EQ(shop->query("imageList", {{"tab", "signature"}}), json::array());
  EXPECT_EQ(remove(*shop, "invoice", "sign.png"), json({{"fileUnused", true}}));
  EXPECT_EQ(remove(*shop, "invoice", "logo.png"), json({{"fileUnused", false}}));
}

TEST(ImageRemove, NeedsSettingsManageAndGoodArguments) {
  data::test::TempFolder folder;
  seedDocuments(folder.file("vorn.db"), kShop);
  {
    auto shop = dataWorker(folder.file("vorn.db"));
    for (const json& args : {json{{"tab", "pos"}}, json{{"tab", "photos"}, {"uri", "x"}},
                             json{{"tab", "pos"}, {"uri", ""}}, json{{"tab", "pos"}, {"uri", 5}}}) {
      EXPECT_EQ(errorCode(shop->command("imageRemove", args)), "ipc.bad_args") << args;
    }
    // The pin and staff steps are asserted because the refusal below proves nothing unless the
    // cashier is really the one signed in.
    ASSERT_EQ(shop->command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
    json cashier = shop->command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}});
    ASSERT_EQ(shop->command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1234"}})["id"], cashier["id"]);
    json refused = remove(*shop, "invoice", "a.png");
    EXPECT_EQ(errorCode(refused), "permission.denied");
    // The list is a query anyone may read.
    EXPECT_EQ(shop->query("imageList", {{"tab", "pos"}}).size(), 2u);
  }
  // Version 1 throughout: neither the bad arguments nor the refused removal wrote to a document.
  EXPECT_EQ(renderDocuments(folder.file("vorn.db")),
            "inv1 v1 [\"@a.png\", \"@b.png\", \"@a.png\"]\n"
            "inv2 v1 [\"@a.png\"]\n"
            "inv3 v1 [\"@shared.png\"]\n"
            "inv4 v1 [\"@aa.png\"]\n"
            "pos1 v1 [\"@a.png\", \"@c.png\"]\n");
}

}  // namespace
}  // namespace vorn::areas::shop_data
