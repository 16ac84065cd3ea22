// The stock pages' scan lookup on a real shop file: each kind of answer the pages act on.
#include <gtest/gtest.h>

#include "testing/test_shop.hpp"

namespace vorn::areas::products {
namespace {

using nlohmann::json;

TEST(AdjustStockScan, AnswersWhatTheStockPagesActOn) {
  test::TestShop shop;
  // Saves a product and answers its id. The unit is set to "Pcs" for each one, and stock is kept
  // unless the input says otherwise, as the gift bag's does.
  auto save = [&](json input) {
    input["unit"] = "Pcs";
    if (!input.contains("inventoryEnabled")) input["inventoryEnabled"] = true;
    return shop.command("productSave", {{"id", nullptr}, {"input", input}})["id"].get<std::string>();
  };
  const std::string milk =
      save({{"name", "Milk"}, {"barcode", "0123456789012"}, {"openingQty", 4000}, {"buyRate", 90}});
  const std::string bag = save({{"name", "Gift Bag"}, {"code", "BAG"}, {"inventoryEnabled", false}});
  // The two codes differ only in case, which is what makes the scan of "bun" ambiguous below.
  save({{"name", "Bun A"}, {"code", "BUN"}});
  save({{"name", "Bun B"}, {"code", "bun"}});
  const std::string sock = save({{"name", "Sock"}, {"barcode", "SOCK"}, {"buyRate", 120}});
  // Once it has sizes, Sock is a parent, so its barcode answers `variants` and no longer
  // `product`.
  shop.command("variantMake", {{"productId", sock}, {"sizes", {"S", "M"}}});
  const std::string phone = save({{"name", "Phone"}, {"trackSerials", true}, {"allowFraction", false}});
  shop.command("serialRegister",
               {{"productId", phone}, {"serials", {"IMEI 77"}}, {"receive", {{"unitCost", 1}}}});

  // An empty `id` means that the answer names no single product, so only its kind is checked.
  struct Case {
    const char* code;
    const char* kind;
    std::string id;
  } cases[] = {
      {"0123456789012", "product", milk},
      {"123456789012", "product", milk},  // the same barcode without its leading 0
      {"imei  77", "product", phone},     // a serial number names its product
      {" bag ", "untracked", bag},
      {"sock", "variants", sock},
      {"bun", "ambiguous", ""},
      {"nothing-here", "unknown", ""},
      {"   ", "empty", ""},
  };
  for (const Case& c : cases) {
    const json hit = shop.query("adjustStockScan", {{"code", c.code}});
    EXPECT_EQ(hit["kind"], c.kind) << c.code;
    // `hit` is const, and reading a missing key of a const json is undefined, so the id is read
    // only where one is expected.
    if (!c.id.empty()) { EXPECT_EQ(hit["id"], c.id) << c.code; }
  }

  const json bun = shop.query("adjustStockScan", {{"code", "bun"}});
  // The text carries the code as scanned, not the "BUN" of the first product.
  EXPECT_EQ(bun["text"], "More than one product has the code bun. Choose the product.");
  EXPECT_EQ(bun["search"], "bun");
  EXPECT_EQ(bun["ids"].size(), 2u);
  // The code comes back without its outer spaces but with its capitals kept.
  EXPECT_EQ(shop.query("adjustStockScan", {{"code", " Lost-1 "}})["code"], "Lost-1");

  // Each live size with its own stock and rate; an archived one is not offered.
  const json sizes = shop.query("variantList", {{"productId", sock}});
  // The archive and the adjustment both come before the scan below, which has to see one size gone
  // and 3000 on hand for the other.
  shop.command("productArchive", {{"id", sizes[1]["id"]}, {"disableInventory", false}});
  shop.command("productQuickAdjust", {{"productId", sizes[0]["id"]},
                                      {"qty", 3000},
                                      {"unitCost", 100},
                                      {"note", ""},
                                      {"partnerId", nullptr}});
  const json chooser = shop.query("adjustStockScan", {{"code", "SOCK"}});
  // An assert and not an expect: the checks below index the first variant, which an empty list
  // would not have.
  ASSERT_EQ(chooser["variants"].size(), 1u);
  EXPECT_EQ(chooser["name"], "Sock");
  EXPECT_EQ(chooser["variants"][0]["id"], sizes[0]["id"]);
  EXPECT_EQ(chooser["variants"][0]["onHand"], 3000);
  EXPECT_EQ(chooser["variants"][0]["unit"], "Pcs");
  // The rate is the 120 that Sock was saved with, not the unit cost of 100 given to the
  // adjustment.
  EXPECT_EQ(chooser["variants"][0]["buyRate"], 120);
}

}  // namespace
}  // namespace vorn::areas::products
