/*
 * Calls searchProducts, variantsOf, hasVariants and createProduct directly on a test shop and
 * checks the rows they return or the key they refuse with. The products are mostly set up through
 * the productSave, variantMake and productArchive commands, so the functions read rows that went
 * through the normal write path. GoogleTest builds a new fixture object for each test, so a test
 * has its own TestShop and must save the products it needs.
 */
#include "areas/products/services.hpp"

#include <gtest/gtest.h>

#include "testing/test_shop.hpp"

namespace vorn::areas::products {
namespace {

using nlohmann::json;
using test::errorKey;

class ProductServices : public ::testing::Test {
 protected:
  // Creates a product, since the id is null, and returns its new id. The input is taken by value,
  // so filling in a unit does not change the caller's JSON; a unit that is present but blank is
  // passed on as it is.
  std::string save(json input) {
    if (!input.contains("unit")) input["unit"] = "Pcs";
    return shop.command("productSave", {{"id", nullptr}, {"input", input}})["id"];
  }
  std::vector<std::string> names(const std::vector<json>& rows) {
    std::vector<std::string> out;
    for (const json& row : rows) out.push_back(row["name"]);
    return out;
  }

  test::TestShop shop;
};

TEST_F(ProductServices, SearchProducts) {
  save({{"name", "Milk 1L"}, {"code", "M1"}, {"barcode", "4791234567890"}, {"inventoryEnabled", true}});
  save({{"name", "Almond milk"}, {"code", "AM"}});
  save({{"name", "Zebra crayons"}, {"code", "MILK"}});
  save({{"name", "Milk delivery"}, {"kind", "service"}});
  save({{"name", "Milk counting"}, {"kind", "service"}, {"inventoryEnabled", true}});
  save({{"name", "50% off tag"}});
  save({{"name", "500 ml cup"}});
  save({{"name", "Pipe 5_0"}});
  // This name matches "milk" too, but no case below expects it: an archived product must stay out
  // of the search.
  const std::string old = save({{"name", "Milk old"}});
  shop.command("productArchive", {{"id", old}, {"disableInventory", false}});

  struct Case {
    const char* id;
    ProductSearch search;
    std::vector<std::string> names;
  };
  // The near misses are deliberate: were "%" and "_" wildcards, "50%" and "5_0" would both also
  // find "500 ml cup". The exact code hit counts towards the limit, so "milk" with limit 2 gives
  // Zebra crayons and just one name match.
  const std::vector<Case> cases = {
      {"exact code first, then names by name order",
       {"milk", 20},
       {"Zebra crayons", "Almond milk", "Milk 1L", "Milk counting", "Milk delivery"}},
      {"exact barcode trimmed, no partial barcode", {" 4791234567890 ", 20}, {"Milk 1L"}},
      {"barcode text is not searched inside", {"47912", 20}, {}},
      {"code contained", {"m1", 20}, {"Milk 1L"}},
      {"percent is text", {"50%", 20}, {"50% off tag"}},
      {"underscore is text", {"5_0", 20}, {"Pipe 5_0"}},
      {"limit", {"milk", 2}, {"Zebra crayons", "Almond milk"}},
      {"limit 0", {"milk", 0}, {}},
      {"items only", {"milk", 20, ProductPick::kItem}, {"Zebra crayons", "Almond milk", "Milk 1L"}},
      {"services only", {"milk", 20, ProductPick::kService}, {"Milk counting", "Milk delivery"}},
      {"purchasable leaves out services without stock",
       {"milk", 20, ProductPick::kPurchasable},
       {"Zebra crayons", "Almond milk", "Milk 1L", "Milk counting"}},
      {"kind", {"milk", 20, ProductPick::kAny, "service"}, {"Milk counting", "Milk delivery"}},
      {"inventory only", {"milk", 20, ProductPick::kAny, std::nullopt, true}, {"Milk 1L", "Milk counting"}},
      {"empty text lists all by name", {"", 3}, {"50% off tag", "500 ml cup", "Almond milk"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(names(searchProducts(shop, c.search)), c.names) << c.id;
  }
}

TEST_F(ProductServices, VariantsOfAndHasVariants) {
  const std::string shirt = save({{"name", "Shirt"}});
  const std::string plain = save({{"name", "Plain"}});
  shop.command("variantMake", {{"productId", shirt}, {"sizes", {"S", "M"}}, {"colours", {"Red"}}});
  std::vector<json> variants = variantsOf(shop, shirt);
  // The sizes come in the order they were given, S before M, and not in name order.
  ASSERT_EQ(names(variants), (std::vector<std::string>{"Shirt (S, Red)", "Shirt (M, Red)"}));
  EXPECT_TRUE(hasVariants(shop, shirt));
  EXPECT_FALSE(hasVariants(shop, plain));
  EXPECT_TRUE(variantsOf(shop, plain).empty());

  // Archived variants are still listed, flagged; with none active the product has none.
  for (const json& variant : variants) {
    shop.command("productArchive", {{"id", variant["id"]}, {"disableInventory", false}});
  }
  variants = variantsOf(shop, shirt);
  ASSERT_EQ(variants.size(), 2u);
  EXPECT_EQ(variants[0]["archived"], true);
  EXPECT_EQ(variants[1]["archived"], true);
  EXPECT_FALSE(hasVariants(shop, shirt));
}

TEST_F(ProductServices, CreateProductMakesAServiceWithTheProductRules) {
  const json made = createProduct(
      shop, {{"name", " Screen fitting "}, {"kind", "service"}, {"unit", "Job"}, {"saleRate", 150000}});
  EXPECT_EQ(made["name"], "Screen fitting");
  EXPECT_EQ(made["kind"], "service");
  EXPECT_EQ(made["unit"], "Job");
  EXPECT_EQ(made["saleRate"], 150000);
  EXPECT_EQ(made["inventoryEnabled"], false);
  EXPECT_EQ(made["archived"], false);
  // The new service can be found at once, and by its trimmed name.
  EXPECT_EQ(names(searchProducts(shop, {"screen", 5})),
            std::vector<std::string>{"Screen fitting"});

  // A valid service but for its name; each copy below breaks one rule, so the key it gets can come
  // from that rule alone.
  const json service = {{"kind", "service"}, {"unit", "Job"}, {"saleRate", 100}};
  json taken = service;
  taken["name"] = "SCREEN FITTING";
  json blank = service;
  blank["name"] = " ";
  json noUnit = service;
  noUnit["name"] = "Cleaning";
  noUnit["unit"] = "";
  EXPECT_EQ(errorKey([&] { createProduct(shop, taken); }), "product.duplicate_name");
  EXPECT_EQ(errorKey([&] { createProduct(shop, blank); }), "product.name_required");
  EXPECT_EQ(errorKey([&] { createProduct(shop, noUnit); }), "product.unit_required");
}

}  // namespace
}  // namespace vorn::areas::products
