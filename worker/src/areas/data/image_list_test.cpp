/*
 * Seeds a shop file from a short text of documents, starts a worker over it and compares what
 * imageList answers for a tab with rendered text. Seeding and direct SQL are done before the
 * worker starts. The cases cover order, repeated pictures, unusable stored lists, bad arguments,
 * and the signature, which comes from the organization row and not from a document.
 */
#include <gtest/gtest.h>

#include "areas/data/image_test_support.hpp"

namespace vorn::areas::shop_data {
namespace {

using nlohmann::json;
using namespace test;
using areas::test::errorCode;

// Creation time grows down the list, so under a.png inv2 (200) must come before inv1 (100). inv2
// has no number, which the seeding stores as a null number on a draft.
constexpr const char* kShop = R"(
inv1 invoice INV-1 sale 100 ["@a.png", "@b.png"]
inv2 invoice - sale 200 ["@a.png", "@a.png", 7]
pos1 invoice POS-1 till 300 ["@a.png", "@c.png"]
est1 estimate EST-1 sale 400 not json
est2 estimate EST-2 sale 500 {"a": "@a.png"}
est3 estimate EST-3 sale 600 null
)";

TEST(ImageList, ListsEachTabsPicturesWithTheirDocumentsNewestFirst) {
  data::test::TempFolder folder;
  seedDocuments(folder.file("vorn.db"), kShop);
  auto shop = dataWorker(folder.file("vorn.db"));

  // Unreadable and non-list texts count as empty lists; a document naming a picture
  // twice shows once under it; non-text elements are dropped.
  EXPECT_EQ(renderList(shop->query("imageList", {{"tab", "invoice"}})),
            "@a.png: inv2 invoice -; inv1 invoice INV-1;\n"
            "@b.png: inv1 invoice INV-1;\n");
  EXPECT_EQ(renderList(shop->query("imageList", {{"tab", "pos"}})),
            "@a.png: pos1 invoice POS-1;\n"
            "@c.png: pos1 invoice POS-1;\n");
  EXPECT_EQ(shop->query("imageList", {{"tab", "signature"}}), json::array());

  EXPECT_EQ(errorCode(shop->query("imageList", {{"tab", "receipts"}})), "ipc.bad_args");
  EXPECT_EQ(errorCode(shop->query("imageList", json::object())), "ipc.bad_args");
}

TEST(ImageList, TheSignatureIsOneRowWithoutDocuments) {
  data::test::TempFolder folder;
  seedDocuments(folder.file("vorn.db"), "");
  {
    auto db = data::test::openShop(folder.file("vorn.db"));
    db->run("UPDATE organization SET signature_path = ?1", std::string(kRef) + "sign.png");
  }
  auto shop = dataWorker(folder.file("vorn.db"));
  EXPECT_EQ(renderList(shop->query("imageList", {{"tab", "signature"}})), "@sign.png:\n");
  EXPECT_EQ(shop->query("imageList", {{"tab", "invoice"}}), json::array());
}

}  // namespace
}  // namespace vorn::areas::shop_data
