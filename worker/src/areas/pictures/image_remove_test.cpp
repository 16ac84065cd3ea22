#include <gtest/gtest.h>

#include "testing/picture_references.hpp"
#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::pictures {
namespace {

using nlohmann::json;
using test::errorKey;
using test::expandRefs;
using test::renderDocumentPictures;
using test::renderPictureList;

constexpr const char* kPictureShop = R"(
party p1 client
document inv1 invoice party=p1 number=INV-1 created=100 images=["@a.png", "@b.png", "@a.png"]
document inv2 invoice party=p1 number=INV-2 created=200 images=["@a.png"]
document pos1 invoice party=p1 number=POS-1 till created=300 images=["@a.png", "@c.png"]
document inv3 invoice party=p1 number=INV-3 created=400 images=["@shared.png"]
document inv4 invoice party=p1 number=INV-4 created=500 images=["@aa.png"]
)";

json remove(test::TestShop& shop, const char* tab, const std::string& name) {
  return shop.command("imageRemove", {{"tab", tab}, {"uri", expandRefs("@" + name)}});
}

TEST(ImageRemove, TakesThePictureOffEveryDocumentWhateverTheTab) {
  test::TestShop shop;
  shop.load(expandRefs(kPictureShop));
  // From the till tab, ordinary documents that show it lose it too; a list left empty
  // is stored as null.
  EXPECT_EQ(remove(shop, "pos", "a.png"), json({{"fileUnused", true}}));
  EXPECT_EQ(remove(shop, "invoice", "c.png"), json({{"fileUnused", true}}));
  // A picture no document shows changes nothing and is unused.
  EXPECT_EQ(remove(shop, "invoice", "zzz.png"), json({{"fileUnused", true}}));
  EXPECT_EQ(renderDocumentPictures(shop),
            "inv1 v2 [\"@b.png\"]\n"
            "inv2 v2 null\n"
            "inv3 v1 [\"@shared.png\"]\n"
            "inv4 v1 [\"@aa.png\"]\n"
            "pos1 v3 null\n");
}

TEST(ImageRemove, APictureStillUsedElsewhereKeepsItsFile) {
  test::TestShop shop;
  shop.load(expandRefs(kPictureShop));
  shop.db().run("UPDATE organization SET signature_path = ?1, logo_path = ?2", expandRefs("@sign.png"),
                expandRefs("@logo.png"));
  shop.db().run(
      "INSERT INTO product (id, org_id, name, unit, image_uri, created_at, updated_at) VALUES ('pr1', ?1, 'Pen', "
      "'pc', ?2, 1, 1)",
      shop.orgId(), expandRefs("@shared.png"));
  shop.db().run("UPDATE document SET images = ?1 WHERE id = 'inv4'", expandRefs(R"(["@logo.png", "@sign.png"])"));
  // The product still shows it: the documents lose it, the file stays.
  EXPECT_EQ(remove(shop, "invoice", "shared.png"), json({{"fileUnused", false}}));
  EXPECT_EQ(shop.query("imageList", {{"tab", "invoice"}}).dump().find("shared.png"), std::string::npos);
  // The signature is cleared only when it is the picture named; the logo keeps it in use.
  EXPECT_EQ(remove(shop, "signature", "other.png"), json({{"fileUnused", true}}));
  EXPECT_EQ(renderPictureList(shop.query("imageList", {{"tab", "signature"}})), "@sign.png:\n");
  EXPECT_EQ(remove(shop, "signature", "sign.png"), json({{"fileUnused", false}}));
  EXPECT_EQ(shop.query("imageList", {{"tab", "signature"}}), json::array());
  EXPECT_EQ(remove(shop, "invoice", "sign.png"), json({{"fileUnused", true}}));
  EXPECT_EQ(remove(shop, "invoice", "logo.png"), json({{"fileUnused", false}}));
}

TEST(ImageRemove, NeedsSettingsManageAndGoodArguments) {
  test::TestShop shop;
  shop.load(expandRefs(kPictureShop));
  for (const json& args : {json{{"tab", "pos"}}, json{{"tab", "photos"}, {"uri", "x"}},
                           json{{"tab", "pos"}, {"uri", ""}}, json{{"tab", "pos"}, {"uri", 5}}}) {
    EXPECT_EQ(errorKey([&] { shop.command("imageRemove", args); }), "worker.bad_args") << args;
  }
  {
    // Switching to a cashier is the staff session's work, which only the worker's loop does.
    test::ShopWorker worker(shop.release());
    ASSERT_EQ(worker.command("staffSetPin", {{"id", nullptr}, {"pin", "9876"}})["hasPin"], true);
    json cashier = worker.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1234"}});
    ASSERT_EQ(worker.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1234"}})["id"], cashier["id"]);
    json refused = worker.command("imageRemove", {{"tab", "invoice"}, {"uri", expandRefs("@a.png")}});
    EXPECT_EQ(test::errorCode(refused), "permission.denied");
    // The list is a query anyone may read.
    EXPECT_EQ(worker.query("imageList", {{"tab", "pos"}}).size(), 2u);
  }
  shop.reopen();
  EXPECT_EQ(renderDocumentPictures(shop),
            "inv1 v1 [\"@a.png\", \"@b.png\", \"@a.png\"]\n"
            "inv2 v1 [\"@a.png\"]\n"
            "inv3 v1 [\"@shared.png\"]\n"
            "inv4 v1 [\"@aa.png\"]\n"
            "pos1 v1 [\"@a.png\", \"@c.png\"]\n");
}

}  // namespace
}  // namespace vorn::areas::pictures
