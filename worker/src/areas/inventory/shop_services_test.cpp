/*
 * Checks the reads that other areas take from the stock ledger: positions on a date, low stock,
 * and what a change of valuation method does to both value and average cost. The fixture creates
 * products through the productSave command and posts movements straight to postStock, then prints
 * the rows as text so that one comparison covers content and order. Dates decide what a read sees,
 * so the same small shop is read before, between and after its movements. The last test runs on
 * its own worker, because it needs a staff member with fewer rights.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "testing/shop_worker.hpp"
#include "testing/test_shop.hpp"
#include "areas/inventory/services.hpp"
#include "data/ids.hpp"

namespace vorn::areas::inventory {
namespace {

using nlohmann::json;
using test::errorKey;

class ShopServices : public ::testing::Test {
 protected:
  // Fills in a unit when the input has none and answers the new product's id; the null id in the
  // command asks for a new product.
  std::string save(json input) {
    if (!input.contains("unit")) input["unit"] = "Pcs";
    return shop.command("productSave", {{"id", nullptr}, {"input", input}})["id"];
  }
  std::string item(const std::string& name, std::int64_t minUnits) {
    return save({{"name", name}, {"inventoryEnabled", true}, {"minStock", minUnits * 1000}});
  }
  // Takes whole units, negative for stock out, and answers the id of the one movement posted. The
  // clock moves on first so that movements of the same date do not share a moment.
  std::string move(const std::string& productId, const std::string& kind, std::int64_t units,
                   std::optional<std::int64_t> cost, const std::string& date) {
    shop.clock.ms += 1;
    return postStock(shop, {{}, {test::unitsMovement(productId, kind, units, cost, date)}, false})
        .movementIds.at(0);
  }
  // Voiding goes through the same postStock call: the id sits in the first list, and the list of
  // new movements stays empty.
  void voidMove(const std::string& movementId) {
    shop.clock.ms += 1;
    postStock(shop, {{movementId}, {}, false});
  }

  // Every row of the positions as text: name on-hand(units) average value minimum low.
  std::string positions(const std::string& date, bool lowOnly = false) {
    std::ostringstream text;
    for (const InventoryRow& row : stockPositionsAsOf(shop, date, lowOnly).rows) {
      text << row.name << ' ' << row.unit << ' ' << row.onHand / 1000 << ' ' << row.avgCost << ' '
           << row.value << ' ' << row.minStock / 1000 << (row.low ? " low" : "") << '\n';
    }
    return text.str();
  }
  std::string lowStock(const std::string& date) {
    const LowStock low = lowStockProducts(shop, date);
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
    // The sale leaves 10 - 5 = 5, exactly the minimum. The purchase at 300 is voided at once, so
    // if it still counted, both the quantity and the average of 100 would give it away.
    const std::string apple = item("apple", 5);
    move(apple, "purchase", 10, 100, "2025-01-01");
    move(apple, "sale", -5, std::nullopt, "2025-02-01");
    voidMove(move(apple, "purchase", 10, 300, "2025-02-02"));
    item("Banana", 0);
    const std::string cherry = item("Cherry", 5);
    shop.command("productArchive", {{"id", cherry}, {"disableInventory", false}});
    const std::string eclair = item("éclair", 3);
    move(eclair, "purchase", 1, 40, "2025-01-10");
    save({{"name", "Delivery"}, {"kind", "service"}, {"minStock", 2000}});
  }

  test::TestShop shop;
};

TEST_F(ShopServices, PositionsAsOfADate) {
  stockShop();
  EXPECT_EQ(positions("2024-12-31"),
            "apple Pcs 0 0 0 5 low\n"
            "Banana Pcs 0 0 0 0\n"
            "éclair Pcs 0 0 0 3 low\n");
  EXPECT_EQ(positions("2025-01-15"),
            "apple Pcs 10 100 1000 5\n"
            "Banana Pcs 0 0 0 0\n"
            "éclair Pcs 1 40 40 3 low\n");
  // At exactly the minimum counts as low; the voided purchase never counts.
  EXPECT_EQ(positions("2025-03-01"),
            "apple Pcs 5 100 500 5 low\n"
            "Banana Pcs 0 0 0 0\n"
            "éclair Pcs 1 40 40 3 low\n");
  // Apple holds 10 against a minimum of 5 on this date, so only éclair is left.
  EXPECT_EQ(positions("2025-01-15", true), "éclair Pcs 1 40 40 3 low\n");
  EXPECT_EQ(errorKey([&] { positions("2025-02-30"); }), "date.invalid");
}

TEST_F(ShopServices, PositionsLeaveOutAndNameAProductWhoseCostsFail) {
  // Bad has its movement inserted by hand, past postStock, so that the failure turns up at the
  // read. Good must still come back with its 2 * 50 = 100.
  const std::string good = item("Good", 0);
  const std::string bad = item("Bad", 0);
  move(good, "purchase", 2, 50, "2025-01-01");
  // A stock-in without a cost cannot be replayed.
  shop.db().run(
      "INSERT INTO stock_movement (id, org_id, product_id, kind, qty, unit_cost, occurred_on, "
      "created_at) VALUES (?1, ?2, ?3, 'adjustment', 3000, NULL, '2025-01-02', 5)",
      data::newId(), shop.orgId(), bad);
  const InventoryPositions read = stockPositionsAsOf(shop, "2025-12-31");
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0].productId, good);
  EXPECT_EQ(read.rows[0].value, 100);
  ASSERT_EQ(read.costFailures.size(), 1u);
  EXPECT_EQ(read.costFailures[0].productId, bad);
  EXPECT_EQ(read.costFailures[0].code, "stock.missing_cost");
}

TEST_F(ShopServices, LowStockSumsLiveMovementsUpToTheDate) {
  stockShop();
  // Banana (minimum 0), Cherry (archived) and Delivery (no stock kept) never show.
  EXPECT_EQ(lowStock("2024-12-31"), "2: apple 0/5 éclair 0/3");
  EXPECT_EQ(lowStock("2025-01-15"), "1: éclair 1/3");
  EXPECT_EQ(lowStock("2025-03-01"), "2: apple 5/5 éclair 1/3");
  EXPECT_EQ(errorKey([&] { lowStock("15-01-2025"); }), "date.invalid");
}

TEST_F(ShopServices, ValuationSwitchChangesCostsAtTheNextRead) {
  const std::string sugar = item("Sugar", 0);
  move(sugar, "purchase", 10, 100, "2025-01-01");
  move(sugar, "purchase", 10, 200, "2025-01-02");
  move(sugar, "sale", -15, std::nullopt, "2025-01-03");
  // Average: 20 units for 3000 cost 150 each, so the 5 left are worth 750.
  EXPECT_EQ(stockPosition(shop, sugar).value, 750);

  EXPECT_EQ(shop.command("inventorySetValuation", {{"method", "fifo"}}), nullptr);
  // The switch drops the shop's cost record, and the read below works the costs out again. First
  // in, first out sells the 10 at 100 and 5 at 200, which leaves 5 * 200 = 1000.
  EXPECT_FALSE(shop.db().get("SELECT 1 FROM stock_cost_meta WHERE org_id = ?1", shop.orgId()));
  const Position fifo = stockPosition(shop, sugar);
  EXPECT_EQ(fifo.value, 1000);
  EXPECT_EQ(fifo.avgCost, 200);
  EXPECT_EQ(stockPositionsAsOf(shop, "2025-12-31").rows.at(0).value, 1000);

  // A method other than the two is refused as an argument of another shape.
  for (const json& bad : {json("lifo"), json(nullptr), json(1)}) {
    EXPECT_EQ(errorKey([&] { shop.command("inventorySetValuation", {{"method", bad}}); }),
              "worker.bad_args")
        << bad;
  }
  // Still the first-in, first-out value, so the refused methods changed nothing.
  EXPECT_EQ(stockPosition(shop, sugar).value, 1000);
  shop.command("inventorySetValuation", {{"method", "average"}});
  EXPECT_EQ(stockPosition(shop, sugar).value, 750);
}

TEST(InventoryValuation, RefusedWithoutSettingsManage) {
  test::TestFolder folder;
  test::ShopWorker shop(folder.file("vorn.db"));
  // The PIN is set before the cashier is created and switched to; the command after that runs as
  // the cashier. Here a refusal is read from the reply instead of being caught.
  shop.command("staffSetPin", {{"pin", "9876"}});
  const json cashier = shop.command("staffCreate", {{"name", "Nimal"}, {"role", "cashier"}, {"pin", "1111"}});
  ASSERT_EQ(shop.command("staffSwitch", {{"id", cashier["id"]}, {"pin", "1111"}})["id"], cashier["id"]);
  EXPECT_EQ(test::errorCode(shop.command("inventorySetValuation", {{"method", "fifo"}})),
            "permission.denied");
}

}  // namespace
}  // namespace vorn::areas::inventory
