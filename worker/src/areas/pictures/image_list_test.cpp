/*
 * Runs the imageList query against a test shop and compares its rows, rendered as text, with the
 * expected pictures and documents. One test loads documents from a short script and reads each
 * tab; the other sets only a signature and checks that it stays in its own tab.
 */
#include <gtest/gtest.h>

#include "testing/picture_references.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::pictures {
namespace {

using nlohmann::json;
using test::errorKey;
using test::expandRefs;
using test::renderPictureList;

// The `created` values set the order, so inv2 is walked before inv1. It has no number, which
// renders as "-".
constexpr const char* kShop = R"(
party p1 client
document inv1 invoice party=p1 number=INV-1 created=100 images=["@a.png", "@b.png"]
document inv2 invoice party=p1 created=200 images=["@a.png", "@a.png", 7]
document pos1 invoice party=p1 number=POS-1 till created=300 images=["@a.png", "@c.png"]
document est1 estimate party=p1 number=EST-1 created=400 images=not json
document est2 estimate party=p1 number=EST-2 created=500 images={"a": "@a.png"}
document est3 estimate party=p1 number=EST-3 created=600
)";

TEST(ImageList, ListsEachTabsPicturesWithTheirDocumentsNewestFirst) {
  test::TestShop shop;
  shop.load(expandRefs(kShop));

  // Unreadable and non-list texts count as empty lists; a document naming a picture
  // twice shows once under it; non-text elements are dropped.
  EXPECT_EQ(renderPictureList(shop.query("imageList", {{"tab", "invoice"}})),
            "@a.png: inv2 invoice -; inv1 invoice INV-1;\n"
            "@b.png: inv1 invoice INV-1;\n");
  // inv1 and inv2 show @a.png too, but a tab names only its own documents.
  EXPECT_EQ(renderPictureList(shop.query("imageList", {{"tab", "pos"}})),
            "@a.png: pos1 invoice POS-1;\n"
            "@c.png: pos1 invoice POS-1;\n");
  EXPECT_EQ(shop.query("imageList", {{"tab", "signature"}}), json::array());

  // imageList would read an unknown tab as "invoice", so the refusal has to come before it runs.
  EXPECT_EQ(errorKey([&] { shop.query("imageList", {{"tab", "receipts"}}); }), "worker.bad_args");
  EXPECT_EQ(errorKey([&] { shop.query("imageList", json::object()); }), "worker.bad_args");
}

TEST(ImageList, TheSignatureIsOneRowWithoutDocuments) {
  test::TestShop shop;
  shop.db().run("UPDATE organization SET signature_path = ?1", expandRefs("@sign.png"));
  EXPECT_EQ(renderPictureList(shop.query("imageList", {{"tab", "signature"}})), "@sign.png:\n");
  EXPECT_EQ(shop.query("imageList", {{"tab", "invoice"}}), json::array());
}

}  // namespace
}  // namespace vorn::areas::pictures
