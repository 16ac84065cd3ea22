#include "areas/inventory/stock_ledger.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include "testing/test_shop.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::inventory {
namespace {

using test::errorKey;

class StockLedger : public ::testing::Test {
 protected:
  std::string product(const std::string& name) {
    std::string id = data::newId();
    db().run(
        "INSERT INTO product (id, org_id, name, unit, inventory_enabled, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, 'Pcs', 1, 0, 0)",
        id, shop.orgId(), name);
    return id;
  }
  MovementInput move(const std::string& productId, const std::string& kind, std::int64_t units,
                     std::optional<std::int64_t> cost, const std::string& date) {
    return test::unitsMovement(productId, kind, units, cost, date);
  }
  PostedStock post(std::vector<MovementInput> moves, std::vector<std::string> voids = {}) {
    shop.clock.ms += 1;
    return postStock(shop, {std::move(voids), std::move(moves), true});
  }
  void allowNegative(bool allow) {
    db().run("UPDATE organization SET allow_negative_stock = ?2 WHERE id = ?1", shop.orgId(),
             std::int64_t{allow});
  }
  std::string books(const std::string& productId) { return shop.stock(productId); }
  // The live movements summed straight from the ledger, whatever the cost cache holds.
  std::int64_t ledgerSum(const std::string& productId) {
    return db().get("SELECT coalesce(sum(qty), 0) FROM stock_movement WHERE product_id = ?1 "
                    "AND voided_at IS NULL",
                    productId)
        ->get<std::int64_t>(0);
  }
  data::Database& db() { return shop.db(); }

  test::TestShop shop;
};

TEST_F(StockLedger, BackDatedPurchaseRecostsLaterSales) {
  allowNegative(false);
  const std::string p = product("Rice");
  post({move(p, "purchase", 10, 100, "2025-03-01")});
  post({move(p, "sale", -5, std::nullopt, "2025-03-10")});
  EXPECT_EQ(books(p),
            "2025-03-01 purchase 10 | 10 100 1000 1000 0\n"
            "2025-03-10 sale -5 | 5 100 500 -500 500\n");
  // A purchase dated before the sale, written afterwards, changes the sale's cost.
  post({move(p, "purchase", 10, 200, "2025-03-05")});
  EXPECT_EQ(books(p),
            "2025-03-01 purchase 10 | 10 100 1000 1000 0\n"
            "2025-03-05 purchase 10 | 20 150 3000 2000 0\n"
            "2025-03-10 sale -5 | 15 150 2250 -750 750\n");
  const Position position = stockPosition(shop, p);
  EXPECT_EQ(position.onHand, 15000);
  EXPECT_EQ(position.avgCost, 150);
  EXPECT_EQ(position.value, 2250);
  const Position before = stockPosition(shop, p, "2025-03-04");
  EXPECT_EQ(before.value, 1000);
}

TEST_F(StockLedger, SaleBeforeAnyPurchaseTakesTheLaterCost) {
  allowNegative(true);
  const std::string p = product("Oil");
  post({move(p, "sale", -5, std::nullopt, "2025-04-01")});
  post({move(p, "purchase", 10, 120, "2025-04-02")});
  EXPECT_EQ(books(p),
            "2025-04-01 sale -5 | -5 0 0 -600 600\n"
            "2025-04-02 purchase 10 | 5 120 600 1200 0\n");
}

TEST_F(StockLedger, IssueCheckAtExactlyOnHand) {
  allowNegative(false);
  const std::string p = product("Salt");
  post({move(p, "purchase", 5, 10, "2025-05-01")});
  MovementInput tooMuch = move(p, "sale", 0, std::nullopt, "2025-05-02");
  tooMuch.qty = -5001;
  EXPECT_EQ(errorKey([&] { post({tooMuch}); }), "stock.insufficient");
  EXPECT_EQ(errorKey([&] { post({move(p, "sale", -5, std::nullopt, "2025-05-02")}); }), "");
  EXPECT_EQ(onHandOf(shop, p), 0);
  // An in and an out of one posting are checked in order.
  EXPECT_EQ(errorKey([&] {
              post({move(p, "purchase", 2, 10, "2025-05-03"),
                    move(p, "sale", -2, std::nullopt, "2025-05-03")});
            }),
            "");
}

TEST_F(StockLedger, RefusesWritesThatCannotBeCosted) {
  const std::string p = product("Tea");
  const std::string service = data::newId();
  db().run(
      "INSERT INTO product (id, org_id, name, unit, inventory_enabled, created_at, updated_at) "
      "VALUES (?1, ?2, 'Repair', 'Job', 0, 0, 0)",
      service, shop.orgId());
  EXPECT_EQ(errorKey([&] { post({move(p, "purchase", 1, std::nullopt, "2025-01-01")}); }),
            "stock.missing_cost");
  EXPECT_EQ(errorKey([&] { post({move(service, "purchase", 1, 5, "2025-01-01")}); }),
            "stock.inventory_disabled");
  EXPECT_EQ(errorKey([&] { post({move("nope", "purchase", 1, 5, "2025-01-01")}); }),
            "stock.unknown_product");
  EXPECT_EQ(errorKey([&] { post({move(p, "purchase", 1, 5, "2025-02-30")}); }), "date.invalid");
  auto voided = post({move(p, "purchase", 1, 5, "2025-01-01")});
  post({}, voided.movementIds);
  EXPECT_EQ(errorKey([&] { post({}, voided.movementIds); }), "ledger.append_only");
  EXPECT_EQ(books(p), "");
}

// One product's broken history (a stock-in without a cost, as a raw import could leave)
// never blocks the others: it stays dirty, is reported with its key, and other products
// still refresh and sell.
TEST_F(StockLedger, FailingReplayIsIsolated) {
  allowNegative(false);
  const std::string good = product("Good");
  const std::string bad = product("Bad");
  post({move(good, "purchase", 10, 50, "2025-01-01")});
  db().run(
      "INSERT INTO stock_movement (id, org_id, product_id, kind, qty, unit_cost, occurred_on, "
      "created_at) VALUES (?1, ?2, ?3, 'adjustment', 3000, NULL, '2025-01-02', 5)",
      data::newId(), shop.orgId(), bad);

  PostedStock sale = post({move(good, "sale", -4, std::nullopt, "2025-01-03"),
                           move(bad, "adjustment", 1, 7, "2025-01-03")});
  ASSERT_EQ(sale.costFailures.size(), 1u);
  EXPECT_EQ(sale.costFailures[0].productId, bad);
  EXPECT_EQ(sale.costFailures[0].code, "stock.missing_cost");
  EXPECT_EQ(stockPosition(shop, good).value, 300);
  EXPECT_TRUE(db().get("SELECT 1 FROM stock_cost_dirty WHERE product_id = ?1", bad));
  // On hand of a product the cache cannot hold comes from the ledger itself.
  EXPECT_EQ(onHandOf(shop, bad), 4000);
  EXPECT_EQ(onHandOf(shop, good), 6000);

  CostRefresh refresh = refreshCosts(shop);
  ASSERT_EQ(refresh.failures.size(), 1u);
  EXPECT_EQ(refresh.failures[0].productId, bad);
  EXPECT_EQ(errorKey([&] { stockPosition(shop, bad); }), "stock.missing_cost");
  // Later sales of the good product go on.
  EXPECT_EQ(errorKey([&] { post({move(good, "sale", -1, std::nullopt, "2025-01-04")}); }), "");
  EXPECT_EQ(stockPosition(shop, good).onHand, 5000);
}

TEST_F(StockLedger, ValuationChangeRebuildsOnceAtTheNextRead) {
  const std::string p = product("Sugar");
  post({move(p, "purchase", 10, 100, "2025-01-01"), move(p, "purchase", 10, 200, "2025-01-02"),
        move(p, "sale", -15, std::nullopt, "2025-01-03")});
  EXPECT_EQ(stockPosition(shop, p).value, 750);
  shop.setSetting("inventoryValuation", "fifo");
  EXPECT_FALSE(db().get("SELECT 1 FROM stock_cost_meta WHERE org_id = ?1", shop.orgId()));
  const Position fifo = stockPosition(shop, p);
  EXPECT_EQ(fifo.value, 1000);
  EXPECT_EQ(fifo.avgCost, 200);
  EXPECT_EQ(refreshCosts(shop).refreshed, 0);
  EXPECT_EQ(db().get("SELECT method, version FROM stock_cost_meta WHERE org_id = ?1",
                     shop.orgId())
                ->get<std::string>(0),
            "fifo");
}

TEST_F(StockLedger, SameDateMovementsReplayInWrittenOrder) {
  allowNegative(true);
  const std::string p = product("Flour");
  post({move(p, "sale", -2, std::nullopt, "2025-01-01")});
  post({move(p, "purchase", 2, 40, "2025-01-01")});
  EXPECT_EQ(books(p),
            "2025-01-01 sale -2 | -2 0 0 -80 80\n"
            "2025-01-01 purchase 2 | 0 40 0 80 0\n");
}

// A movement written where this connection was not watching (before its first posting,
// as another program or an older build could) leaves no mark of where the history changed:
// the next refresh of that product replays it from its first movement, not from the
// newest posting's point.
TEST_F(StockLedger, UnwatchedChangeReplaysFromTheFirstMovement) {
  allowNegative(true);
  const std::string p = product("Beans");
  post({move(p, "purchase", 10, 100, "2025-01-01"), move(p, "sale", -4, std::nullopt, "2025-01-05")});
  shop.reopen();
  db().run(
      "INSERT INTO stock_movement (id, org_id, product_id, kind, qty, unit_cost, occurred_on, "
      "created_at) VALUES (?1, ?2, ?3, 'purchase', 10000, 300, '2025-01-02', 5)",
      data::newId(), shop.orgId(), p);
  post({move(p, "sale", -1, std::nullopt, "2025-02-01")});
  EXPECT_EQ(books(p),
            "2025-01-01 purchase 10 | 10 100 1000 1000 0\n"
            "2025-01-02 purchase 10 | 20 200 4000 3000 0\n"
            "2025-01-05 sale -4 | 16 200 3200 -800 800\n"
            "2025-02-01 sale -1 | 15 200 3000 -200 200\n");
}

// Thousands of random movements on a few products: most posted as the product's newest,
// some back-dated, some voided, some corrected (voided and written anew in one posting).
// After every few postings the incrementally refreshed cache (continued from the row
// before the first change) equals a rebuild of the whole shop from scratch, and its on
// hand equals the sum of the live movements.
TEST_F(StockLedger, RandomHistoryMatchesFromScratchReplay) {
  allowNegative(true);
  std::mt19937 random(20250615);
  const std::vector<std::string> products = {product("A"), product("B"), product("C"),
                                             product("D")};
  std::map<std::string, int> newestDay;
  std::vector<std::pair<std::string, std::string>> live;  // movement, product
  auto cache = [&] {
    std::ostringstream text;
    for (const data::Row& row : db().all(
             "SELECT movement_id, on_hand, avg_cost, value, value_change, cogs FROM stock_cost "
             "ORDER BY movement_id")) {
      for (int i = 0; i < row.size(); ++i) {
        const auto& value = row.value(i);
        if (const auto* id = std::get_if<std::string>(&value)) text << *id;
        else text << std::get<std::int64_t>(value);
        text << ' ';
      }
      text << '\n';
    }
    return text.str();
  };
  auto dayText = [](int day) {
    char text[32];
    std::snprintf(text, sizeof text, "2025-%02d-%02d", 1 + day / 28, 1 + day % 28);
    return std::string(text);
  };
  for (int round = 0; round < 2; ++round) {
    shop.setSetting("inventoryValuation", round == 0 ? "average" : "fifo");
    for (int step = 0; step < 500; ++step) {
      const std::string& p = products[random() % products.size()];
      const int roll = static_cast<int>(random() % 20);
      int& newest = newestDay[p];
      int day = newest;
      if (roll < 4) {
        day = static_cast<int>(random() % 300);  // back-dated (or not)
      } else if (roll < 12) {
        day = newest + static_cast<int>(random() % 3);  // the newest, same day or later
      }
      day = std::min(day, 335);
      newest = std::max(newest, day);
      std::vector<std::string> voids;
      if (!live.empty() && (roll == 19 || roll == 18)) {
        // 19 voids any movement; 18 corrects one of this product's.
        for (std::size_t tries = 0; tries < 8 && voids.empty(); ++tries) {
          const std::size_t at = random() % live.size();
          if (roll == 18 && live[at].second != p) continue;
          voids.push_back(live[at].first);
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        }
      }
      const std::int64_t qty = 1 + static_cast<std::int64_t>(random() % 20000);
      MovementInput m = random() % 2 == 0 ? move(p, "purchase", 0, random() % 5000, dayText(day))
                                          : move(p, "sale", 0, std::nullopt, dayText(day));
      m.qty = m.kind == "purchase" ? qty : -qty;
      live.emplace_back(post({m}, voids).movementIds[0], p);
      for (const std::string& id : products) ASSERT_EQ(onHandOf(shop, id), ledgerSum(id));
      if (step % 25 != 24) continue;
      const std::string incremental = cache();
      db().run("DELETE FROM stock_cost");
      db().run("DELETE FROM stock_cost_meta");
      EXPECT_TRUE(refreshCosts(shop).failures.empty());
      ASSERT_EQ(cache(), incremental) << "round " << round << " step " << step;
      for (const std::string& id : products) {
        EXPECT_EQ(stockPosition(shop, id).onHand, ledgerSum(id));
      }
    }
  }
}

}  // namespace
}  // namespace vorn::areas::inventory
