/*
 * Tests the stock and product services against a real shop database: positions and low stock on a
 * date, product search, variants, product creation and the valuation switch. The fixture saves
 * products through the area's operations and posts movements straight through postStock, then the
 * tests read back what the services answer, often flattened to text so that order and figures are
 * compared together. Quantities are stored in thousandths, while the helpers take and print whole
 * units. The last test runs on a full worker instead, because only there is a permission checked.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "areas/products/product_operations.hpp"
#include "areas/products/product_services.hpp"
#include "areas/staff/staff_test_support.hpp"
#include "areas/stock/inventory_operations.hpp"
#include "areas/stock/shop_fixture.hpp"
#include "areas/stock/stock_services.hpp"
#include "data/ids.hpp"

namespace vorn::stock {
namespace {

using nlohmann::json;
using test::errorKey;

// Each test gets its own Shop, and so its own database file and clock; nothing saved in one test
// is seen by another.
class ShopServices : public ::testing::Test {
 protected:
  // Saves a new product (a null id creates) and answers its id. The unit falls back to "Pcs"
  // because a product without one is refused, and most tests do not care which it is.
  std::string save(json input) {
    if (!input.contains("unit")) input["unit"] = "Pcs";
    return shop.run(products, "productSave", {{"id", nullptr}, {"input", input}})["id"];
  }
  // Takes the minimum in whole units and stores thousandths: 5 becomes 5000.
  std::string item(const std::string& name, std::int64_t minUnits) {
    return save({{"name", name}, {"inventoryEnabled", true}, {"minStock", minUnits * 1000}});
  }
  std::string move(const std::string& productId, const std::string& kind, std::int64_t units,
                   std::optional<std::int64_t> cost, const std::string& date) {
    // Moves the pinned clock on, so each post has a later time than the one before instead of
    // sharing it.
    shop.clock.ms += 1;
    // The first list holds movements to void and the second those to add; here one is added, so
    // its id is the first in the answer.
    return postStock(shop.db(), shop.orgId(), shop.now(), {{}, {test::unitsMovement(productId, kind, units, cost, date)}, false})
        .movementIds.at(0);
  }
  void voidMove(const std::string& movementId) {
    shop.clock.ms += 1;
    postStock(shop.db(), shop.orgId(), shop.now(), {{movementId}, {}, false});
  }

  // Every row of the positions as text: name on-hand(units) average value minimum low.
  std::string positions(const std::string& date, bool lowOnly = false) {
    // Dividing by 1000 turns stored quantities into whole units; cost and value are printed as
    // they are.
    std::ostringstream text;
    for (const InventoryRow& row : stockPositionsAsOf(shop.db(), shop.orgId(), date, lowOnly).rows) {
      text << row.name << ' ' << row.unit << ' ' << row.onHand / 1000 << ' ' << row.avgCost << ' '
           << row.value << ' ' << row.minStock / 1000 << (row.low ? " low" : "") << '\n';
    }
    return text.str();
  }
  // Written as the count, then each name with on-hand/minimum in whole units, as in "1: éclair
  // 1/3".
  std::string lowStock(const std::string& date) {
    const LowStock low = lowStockProducts(shop.db(), shop.orgId(), date);
    std::ostringstream text;
    text << low.count << ':';
    for (const LowStockRow& row : low.rows) {
      text << ' ' << row.name << ' ' << row.onHand / 1000 << '/' << row.minStock / 1000;
    }
    return text.str();
  }

  // A small shop: apple (minimum 5) bought and sold, with a voided purchase after; Banana
  // with no minimum and no stock; an archived product at 0 under its minimum; éclair under
  // its minimum; a service that keeps no stock.
  void stockShop() {
    // Apple ends at 10 - 5 = 5 units at cost 100. Were the voided purchase at 300 counted, both
    // its quantity and its average would differ.
    const std::string apple = item("apple", 5);
    move(apple, "purchase", 10, 100, "2025-01-01");
    move(apple, "sale", -5, std::nullopt, "2025-02-01");
    voidMove(move(apple, "purchase", 10, 300, "2025-02-02"));
    item("Banana", 0);
    const std::string cherry = item("Cherry", 5);
    // Stock keeping stays on, so it is the archiving alone that must keep Cherry out of the lists.
    shop.run(products, "productArchive", {{"id", cherry}, {"disableInventory", false}});
    const std::string eclair = item("éclair", 3);
    move(eclair, "purchase", 1, 40, "2025-01-10");
    // The minimum of 2 units is there on purpose: with nothing on hand, Delivery would show as low
    // if the reads did not ask whether stock is kept.
    save({{"name", "Delivery"}, {"kind", "service"}, {"minStock", 2000}});
  }

  // Keeps the order of the rows, so comparing the result checks the sorting too.
  std::vector<std::string> names(const std::vector<json>& rows) {
    std::vector<std::string> out;
    for (const json& row : rows) out.push_back(row["name"]);
    return out;
  }

  test::Shop shop;
  data::Area products = vorn::products::productsArea();
};

TEST_F(ShopServices, PositionsAsOfADate) {
  stockShop();
  // Before the first movement each product still has a row, at zero. Banana is not low although 0
  // on hand equals its minimum of 0: a zero minimum means no warning.
  EXPECT_EQ(positions("2024-12-31"),
            "apple Pcs 0 0 0 5 low\n"
            "Banana Pcs 0 0 0 0\n"
            "éclair Pcs 0 0 0 3 low\n");
  // The sale of 1 February lies after this date, so apple still has 10 units worth 10 x 100 =
  // 1000.
  EXPECT_EQ(positions("2025-01-15"),
            "apple Pcs 10 100 1000 5\n"
            "Banana Pcs 0 0 0 0\n"
            "éclair Pcs 1 40 40 3 low\n");
  // At exactly the minimum counts as low; the voided purchase never counts.
  EXPECT_EQ(positions("2025-03-01"),
            "apple Pcs 5 100 500 5 low\n"
            "Banana Pcs 0 0 0 0\n"
            "éclair Pcs 1 40 40 3 low\n");
  EXPECT_EQ(positions("2025-01-15", true), "éclair Pcs 1 40 40 3 low\n");
  // The text has the right shape but names no real day, so a check of the pattern alone would let
  // it through.
  EXPECT_EQ(errorKey([&] { positions("2025-02-30"); }), "date.invalid");
}

// One product whose movements cannot be costed must not spoil the read for the others: it is left
// out of the rows and reported with its error code. The bad row is inserted by SQL, past
// postStock.
TEST_F(ShopServices, PositionsLeaveOutAndNameAProductWhoseCostsFail) {
  const std::string good = item("Good", 0);
  const std::string bad = item("Bad", 0);
  move(good, "purchase", 2, 50, "2025-01-01");
  // A stock-in without a cost cannot be replayed.
  shop.db().run(
      "INSERT INTO stock_movement (id, org_id, product_id, kind, qty, unit_cost, occurred_on, "
      "created_at) VALUES (?1, ?2, ?3, 'adjustment', 3000, NULL, '2025-01-02', 5)",
      data::newId(), shop.orgId(), bad);
  const InventoryPositions read = stockPositionsAsOf(shop.db(), shop.orgId(), "2025-12-31");
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0].productId, good);
  // 2 units at 50 each.
  EXPECT_EQ(read.rows[0].value, 100);
  ASSERT_EQ(read.costFailures.size(), 1u);
  EXPECT_EQ(read.costFailures[0].productId, bad);
  EXPECT_EQ(read.costFailures[0].code, "stock.missing_cost");
}

TEST_F(ShopServices, LowStockSumsLiveMovementsUpToTheDate) {
  stockShop();
  // Banana (minimum 0), Cherry (archived) and Delivery (no stock kept) never show.
  EXPECT_EQ(lowStock("2024-12-31"), "2: apple 0/5 éclair 0/3");
  // Apple is at 10 against a minimum of 5 on this day, so only éclair is left.
  EXPECT_EQ(lowStock("2025-01-15"), "1: éclair 1/3");
  // The sale brings apple down to its minimum. With the voided 10 counted it would stand at 15/5
  // and drop off the list.
  EXPECT_EQ(lowStock("2025-03-01"), "2: apple 5/5 éclair 1/3");
  EXPECT_EQ(errorKey([&] { lowStock("15-01-2025"); }), "date.invalid");
}

// The products are picked so that each case has near misses: "milk" stands in names, in a code, in
// services and in an archived product, which no case may find.
TEST_F(ShopServices, SearchProducts) {
  using products::ProductPick;
  using products::ProductSearch;
  save({{"name", "Milk 1L"}, {"code", "M1"}, {"barcode", "4791234567890"}, {"inventoryEnabled", true}});
  save({{"name", "Almond milk"}, {"code", "AM"}});
  save({{"name", "Zebra crayons"}, {"code", "MILK"}});
  save({{"name", "Milk delivery"}, {"kind", "service"}});
  save({{"name", "Milk counting"}, {"kind", "service"}, {"inventoryEnabled", true}});
  // This name and the next two catch LIKE wildcards left unescaped: "50%" or "5_0" read as a
  // pattern would also find "500 ml cup".
  save({{"name", "50% off tag"}});
  save({{"name", "500 ml cup"}});
  save({{"name", "Pipe 5_0"}});
  const std::string old = save({{"name", "Milk old"}});
  shop.run(products, "productArchive", {{"id", old}, {"disableInventory", false}});

  // The id is printed when a case fails, to tell which row of the table it was.
  struct Case {
    const char* id;
    ProductSearch search;
    std::vector<std::string> names;
  };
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
    EXPECT_EQ(names(products::searchProducts(shop.db(), shop.orgId(), c.search)), c.names) << c.id;
  }
}

// Variants are made as sizes times colours, here 2 x 1 = 2, in the order the sizes were given.
TEST_F(ShopServices, VariantsOfAndHasVariants) {
  const std::string shirt = save({{"name", "Shirt"}});
  const std::string plain = save({{"name", "Plain"}});
  shop.run(products, "variantMake", {{"productId", shirt}, {"sizes", {"S", "M"}}, {"colours", {"Red"}}});
  std::vector<json> variants = products::variantsOf(shop.db(), shop.orgId(), shirt);
  ASSERT_EQ(names(variants), (std::vector<std::string>{"Shirt (S, Red)", "Shirt (M, Red)"}));
  EXPECT_TRUE(products::hasVariants(shop.db(), shop.orgId(), shirt));
  EXPECT_FALSE(products::hasVariants(shop.db(), shop.orgId(), plain));
  EXPECT_TRUE(products::variantsOf(shop.db(), shop.orgId(), plain).empty());

  // Archived variants are still listed, flagged; with none active the product has none.
  for (const json& variant : variants) {
    shop.run(products, "productArchive", {{"id", variant["id"]}, {"disableInventory", false}});
  }
  // Read again, since the rows held from before still carry the old archived flag.
  variants = products::variantsOf(shop.db(), shop.orgId(), shirt);
  ASSERT_EQ(variants.size(), 2u);
  EXPECT_EQ(variants[0]["archived"], true);
  EXPECT_EQ(variants[1]["archived"], true);
  EXPECT_FALSE(products::hasVariants(shop.db(), shop.orgId(), shirt));
}

// Calls the service directly, not through the operation table, and expects the same trimming and
// refusals the product rules give.
TEST_F(ShopServices, CreateProductMakesAServiceWithTheProductRules) {
  const json made = products::createProduct(
      shop, {{"name", " Screen fitting "}, {"kind", "service"}, {"unit", "Job"}, {"saleRate", 150000}});
  EXPECT_EQ(made["name"], "Screen fitting");
  EXPECT_EQ(made["kind"], "service");
  EXPECT_EQ(made["unit"], "Job");
  EXPECT_EQ(made["saleRate"], 150000);
  EXPECT_EQ(made["inventoryEnabled"], false);
  EXPECT_EQ(made["archived"], false);
  EXPECT_EQ(names(products::searchProducts(shop.db(), shop.orgId(), {"screen", 5})),
            std::vector<std::string>{"Screen fitting"});

  // A valid base for the refusals below: each copy breaks one rule, so the key that comes back can
  // only be from that rule. The taken name differs from the first only in case.
  const json service = {{"kind", "service"}, {"unit", "Job"}, {"saleRate", 100}};
  json taken = service;
  taken["name"] = "SCREEN FITTING";
  json blank = service;
  blank["name"] = " ";
  json noUnit = service;
  noUnit["name"] = "Cleaning";
  noUnit["unit"] = "";
  EXPECT_EQ(errorKey([&] { products::createProduct(shop, taken); }), "product.duplicate_name");
  EXPECT_EQ(errorKey([&] { products::createProduct(shop, blank); }), "product.name_required");
  EXPECT_EQ(errorKey([&] { products::createProduct(shop, noUnit); }), "product.unit_required");
}

// By average cost the 20 units cost 3000, or 150 each, so the 5 left are worth 750. First in,
// first out sells the 10 at 100 and 5 of those at 200, leaving 5 x 200 = 1000.
TEST_F(ShopServices, ValuationSwitchChangesCostsAtTheNextRead) {
  const data::Area inventory = inventoryArea();
  const std::string sugar = item("Sugar", 0);
  move(sugar, "purchase", 10, 100, "2025-01-01");
  move(sugar, "purchase", 10, 200, "2025-01-02");
  move(sugar, "sale", -15, std::nullopt, "2025-01-03");
  EXPECT_EQ(stockPosition(shop.db(), shop.orgId(), sugar).value, 750);

  EXPECT_EQ(shop.run(inventory, "inventorySetValuation", {{"method", "fifo"}}), nullptr);
  // The switch leaves no cost meta row for the organization, and the reads that follow give the
  // new figures.
  EXPECT_FALSE(shop.db().get("SELECT 1 FROM stock_cost_meta WHERE org_id = ?1", shop.orgId()));
  const Position fifo = stockPosition(shop.db(), shop.orgId(), sugar);
  EXPECT_EQ(fifo.value, 1000);
  EXPECT_EQ(fifo.avgCost, 200);
  EXPECT_EQ(stockPositionsAsOf(shop.db(), shop.orgId(), "2025-12-31").rows.at(0).value, 1000);

  for (const json& bad : {json("lifo"), json(nullptr), json(1)}) {
    EXPECT_EQ(errorKey([&] { shop.run(inventory, "inventorySetValuation", {{"method", bad}}); }),
              "settings.invalid")
        << bad;
  }
  // The refused methods changed nothing: the value is still the first in, first out one.
  EXPECT_EQ(stockPosition(shop.db(), shop.orgId(), sugar).value, 1000);
  shop.run(inventory, "inventorySetValuation", {{"method", "average"}});
  EXPECT_EQ(stockPosition(shop.db(), shop.orgId(), sugar).value, 750);
}

// Shop::run calls an operation's function without looking at its permission, so this needs the
// worker, with a cashier switched in before the command is sent.
TEST(InventoryValuation, RefusedWithoutSettingsManage) {
  data::test::TempFolder folder;
  areas::test::ShopWorker shop(folder.file("vorn.db"), nullptr, nullptr, {inventoryArea()});
  shop.command("staffSetPin", {{"pin", "9876"}});
  const json cashier = shop.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1111"}});
  ASSERT_EQ(shop.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1111"}})["id"], cashier["id"]);
  EXPECT_EQ(areas::test::errorCode(shop.command("inventorySetValuation", {{"method", "fifo"}})),
            "permission.denied");
}

}  // namespace
}  // namespace vorn::stock
