// What the adjust and stock-take pages load, through the operations by name: the products
// that can hold stock (never a parent of sizes or colours, an archived product or one that
// keeps no stock), found by text with an exact code or barcode first, with their stock and
// batches, and what the pages need of the shop.
#include <gtest/gtest.h>

#include "testing/document_drafts.hpp"
#include "testing/test_shop.hpp"

namespace vorn::areas::inventory {
namespace {

using nlohmann::json;
using test::issued;
using test::line;
using test::TestShop;

// 2026-03-10 12:00 UTC: the same calendar day in every time zone within twelve hours.
constexpr std::int64_t kTenthOfMarchNoon = 1773144000000;

// Loads a shop with products the pickers must tell apart, and sets the clock after loading so that
// today is 2026-03-10 in the tests.
class StockPickers : public ::testing::Test {
 protected:
  void SetUp() override {
    shop.load(
        "party acme supplier\n"
        "product pen stock\n"
        "product ink stock batch\n"
        "product fix kind=service\n"
        "product shirt stock\n"
        "product shirt-red stock parent=shirt\n"
        "product old stock archived\n"
        "product loose\n");
    // Pen gets the id of another product as its code, so a search for ink matches pen by code and
    // ink by its own text. In name order ink would come first, so the test can see that an exact
    // code wins.
    shop.db().run("UPDATE product SET code = 'INK' WHERE id = 'pen'");
    shop.db().run("UPDATE product SET barcode = '4006381333931' WHERE id = 'ink'");
    shop.clock.ms = kTenthOfMarchNoon;
  }
  // Joins the ids in row order, each followed by a space, so one string comparison checks both
  // which rows came back and in what order. No rows give an empty string.
  static std::string ids(const json& rows) {
    std::string out;
    for (const json& row : rows) out += row["id"].get<std::string>() + " ";
    return out;
  }
  // Saves a new partner and returns its id. The clock moves on 1 ms first, so no two partners
  // share a save time.
  std::string partner(const char* name) {
    shop.clock.ms += 1;
    return shop
        .command("partnerSave", {{"existingId", nullptr},
                                 {"partner", {{"name", name}, {"phone", "0771234567"}, {"note", ""},
                                              {"rule", {{"kind", "full"}, {"bp", 0}}}}},
                                 {"opening", nullptr},
                                 {"previous", nullptr}})
        .get<std::string>();
  }
  TestShop shop;
};

TEST_F(StockPickers, OptionsFindStockProductsByTextExactCodesFirst) {
  struct Case {
    const char* what;
    json args;
    const char* ids;
  };
  // A single space and an empty text both filter nothing out; with a limit of 1 the empty search
  // keeps ink, the first by name.
  const Case cases[] = {
      {"every product that holds stock", {{"search", " "}}, "ink pen shirt-red "},
      {"a code equal to the text comes first", {{"search", "ink"}}, "pen ink "},
      {"a barcode, whole", {{"search", "4006381333931"}}, "ink "},
      {"part of a barcode finds nothing", {{"search", "40063"}}, ""},
      {"a size of a parent", {{"search", "RED"}}, "shirt-red "},
      {"the first only", {{"search", ""}, {"limit", 1}}, "ink "},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(shop.query("inventoryProductOptions", c.args)), c.ids) << c.what;

  // 3 units at 250 each show up as 3000 thousandths on hand, while the average cost stays 250 for
  // a whole unit.
  issued(shop, "purchase", "acme", {line("pen", 3, 250)}, test::dated("2026-03-01"));
  const json pen = shop.query("inventoryProductOptions", {{"search", "pen"}})[0];
  EXPECT_EQ(pen["onHand"], 3000);
  EXPECT_EQ(pen["avgCost"], 250);
  EXPECT_EQ(pen["code"], "INK");
  EXPECT_EQ(pen["batchTracked"], false);
}

TEST_F(StockPickers, TheAdjustPageAndTheStockTakeLoadTheShopAndItsProducts) {
  shop.db().run("UPDATE organization SET allow_negative_stock = 0 WHERE id = ?1", shop.orgId());
  const json none = shop.query("adjustStockContext");
  EXPECT_EQ(none, (json{{"allowNegative", false}, {"partners", json::array()}, {"today", "2026-03-10"}}));
  // Zed is saved before anna, so the expected order can come neither from save order nor from
  // plain byte order, where a capital Z sorts before a small a.
  const std::string zed = partner("Zed");
  const std::string anna = partner("anna");
  // The whole array is compared below, so an archived partner that still appeared would fail the
  // test.
  shop.command("partnerArchive", {{"id", partner("Gone")}});
  const json partners = {{{"id", anna}, {"name", "anna"}}, {{"id", zed}, {"name", "Zed"}}};
  EXPECT_EQ(shop.query("adjustStockContext")["partners"], partners);

  shop.clock.ms += 1;
  // The batch with the later expiry goes in first, so L1 can precede L2 only if the list is sorted
  // and not left in entry order. The two quantities, 2000 and 1000, make the 3000 on hand.
  shop.command("batchStockIn", {{"productId", "ink"},
                                {"qty", 2000},
                                {"unitCost", 100},
                                {"entry", {{"batchNo", "L2"}, {"expiryOn", "2027-01-01"}}}});
  shop.clock.ms += 1;
  shop.command("batchStockIn", {{"productId", "ink"},
                                {"qty", 1000},
                                {"unitCost", 100},
                                {"entry", {{"batchNo", "L1"}, {"expiryOn", "2026-06-01"}}}});
  const json ink = shop.query("adjustStockProduct", {{"productId", "ink"}});
  EXPECT_EQ(ink["product"]["id"], "ink");
  EXPECT_EQ(ink["product"]["onHand"], 3000);
  EXPECT_EQ(ink["product"]["batchTracked"], true);
  std::string batches;
  for (const json& batch : ink["batches"]) {
    batches += batch["batchNo"].get<std::string>() + " " + std::to_string(batch["qty"].get<std::int64_t>()) + "\n";
  }
  EXPECT_EQ(batches, "L1 1000\nL2 2000\n");  // the earliest expiry first
  // A service, an archived product, one that keeps no stock and an unknown id all answer null
  // rather than an error.
  for (const char* refused : {"fix", "old", "loose", "nope"}) {
    EXPECT_EQ(shop.query("adjustStockProduct", {{"productId", refused}}), nullptr) << refused;
  }

  // The parent shirt is left out while its variant is listed, and the first row is ink with the
  // stock of both batches.
  const json count = shop.query("stockTakeList");
  EXPECT_EQ(ids(count["rows"]), "ink pen shirt-red ");
  EXPECT_EQ(count["rows"][0]["onHand"], 3000);
  EXPECT_EQ(count["partners"], partners);
  EXPECT_EQ(count["today"], "2026-03-10");
}

}  // namespace
}  // namespace vorn::areas::inventory
