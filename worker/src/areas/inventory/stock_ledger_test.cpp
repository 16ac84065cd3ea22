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


// Sale returns among the open FIFO layers: a refresh continues from the kept cache rows and
// rebuilds the open layers from the newest stock-ins, each at the cost the replay took it
// in at. A return's own cost holds unless it came when nothing was on hand or its sale ran
// short; then its cost is the sale's and the product is replayed from its first movement.
// Each history is posted one movement at a time (voids by the index of the step that wrote
// the movement); after every posting the kept cache equals a rebuild from scratch.
class KeptLayers : public StockLedger {
 protected:
  void SetUp() override {
    shop.load("party alice client\n"
              "document inv invoice party=alice number=INV-1\n"
              "document ret sales_return party=alice number=SR-1\n");
  }
  // A line of the invoice or of the return (with the invoice line it returns).
  std::string line(const std::string& document, const std::optional<std::string>& source) {
    const std::string id = data::newId();
    db().run("INSERT INTO document_line (id, document_id, line_no, description, qty, rate, source_line_id) "
             "VALUES (?1, ?2, ?3, 'Item', 1000, 0, ?4)",
             id, document, ++lines_, source);
    return id;
  }
  // Every cost row's figures, keyed by movement.
  std::string cache() {
    std::ostringstream text;
    for (const data::Row& row : db().all("SELECT movement_id, on_hand, avg_cost, value, value_change, cogs "
                                         "FROM stock_cost ORDER BY movement_id")) {
      text << row.get<std::string>(0);
      for (int i = 1; i < row.size(); ++i) text << ' ' << row.get<std::int64_t>(i);
      text << '\n';
    }
    return text.str();
  }
  // The kept cache beside a rebuild of the whole shop from its first movements.
  void expectSameAsFullReplay(const std::string& where) {
    const std::string kept = cache();
    db().run("DELETE FROM stock_cost");
    db().run("DELETE FROM stock_cost_meta");
    ASSERT_TRUE(refreshCosts(shop).failures.empty()) << where;
    ASSERT_EQ(cache(), kept) << where;
  }
  int lines_ = 0;
};

struct Step {
  char op;            // b buy, s sell, r return of the sale written at step `of`, l loose return, v void step `of`
  int units = 0;
  std::int64_t cost = 0;
  int day = 0;
  int of = -1;
};

TEST_F(KeptLayers, ReturnedLayersMatchFullReplay) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string finalBooks;
  };
  const std::vector<Case> cases = {
      {"a return at its own cost is an open layer a later sale takes",
       {{'b', 10, 100, 1}, {'s', 4, 0, 2}, {'r', 2, 70, 3, 1}, {'b', 5, 20, 4}, {'s', 7, 0, 5}, {'s', 2, 0, 6}},
       "2025-01-02 purchase 10 | 10 100 1000 1000 0\n"
       "2025-01-03 sale -4 | 6 100 600 -400 400\n"
       "2025-01-04 sale_return 2 | 8 93 740 140 -140\n"
       "2025-01-05 purchase 5 | 13 65 840 100 0\n"
       "2025-01-06 sale -7 | 6 28 170 -670 670\n"
       "2025-01-07 sale -2 | 4 20 80 -90 90\n"},
      {"a return when nothing is on hand comes back at its sale's cost",
       {{'b', 5, 100, 1}, {'s', 5, 0, 2}, {'r', 2, 70, 3, 1}, {'b', 3, 20, 4}, {'s', 1, 0, 5}, {'s', 1, 0, 6}},
       "2025-01-02 purchase 5 | 5 100 500 500 0\n"
       "2025-01-03 sale -5 | 0 0 0 -500 500\n"
       "2025-01-04 sale_return 2 | 2 100 200 200 -200\n"
       "2025-01-05 purchase 3 | 5 52 260 60 0\n"
       "2025-01-06 sale -1 | 4 40 160 -100 100\n"
       "2025-01-07 sale -1 | 3 20 60 -100 100\n"},
      {"a return of a sale that ran short",
       {{'b', 2, 100, 1}, {'s', 5, 0, 2}, {'b', 10, 40, 3}, {'r', 1, 70, 4, 1}, {'s', 1, 0, 5}, {'s', 2, 0, 6}},
       ""},
      // Their own costs (70 and 70) hold the same value as the costs the replay gave them
      // (40 and 100): only the order of the layers tells them apart.
      {"two returns of sales that ran short, their own costs adding up to the same value",
       {{'s', 2, 0, 1}, {'b', 5, 40, 2}, {'s', 3, 0, 3}, {'s', 2, 0, 4}, {'b', 5, 100, 5}, {'r', 1, 70, 6, 0},
        {'r', 1, 70, 7, 3}, {'s', 4, 0, 8}},
       ""},
      {"a back-dated sale before the return and a void of the returned sale",
       {{'b', 10, 100, 1}, {'s', 3, 0, 5}, {'r', 2, 70, 6, 1}, {'b', 4, 30, 7}, {'s', 2, 0, 3}, {'s', 1, 0, 8},
        {'v', 0, 0, 0, 1}, {'s', 1, 0, 9}},
       ""},
      {"a loose return (no sale of its line) keeps its own cost",
       {{'b', 4, 100, 1}, {'l', 3, 55, 2}, {'b', 2, 10, 3}, {'s', 5, 0, 4}, {'s', 1, 0, 5}},
       "2025-01-02 purchase 4 | 4 100 400 400 0\n"
       "2025-01-03 sale_return 3 | 7 81 565 165 -165\n"
       "2025-01-04 purchase 2 | 9 65 585 20 0\n"
       "2025-01-05 sale -5 | 4 33 130 -455 455\n"
       "2025-01-06 sale -1 | 3 25 75 -55 55\n"},
  };
  allowNegative(true);
  shop.setSetting("inventoryValuation", "fifo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = product(c.name);
    std::vector<std::string> movementOf;
    std::vector<std::string> lineOf;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      const std::string day = "2025-01-" + std::string(s.day < 9 ? "0" : "") + std::to_string(s.day + 1);
      std::vector<MovementInput> moves;
      std::vector<std::string> voids;
      std::string saleLine;
      if (s.op == 'b') moves.push_back(move(p, "purchase", s.units, s.cost, day));
      if (s.op == 's') {
        moves.push_back(move(p, "sale", -s.units, std::nullopt, day));
        saleLine = line("inv", std::nullopt);
        moves.back().documentLineId = saleLine;
      }
      if (s.op == 'r' || s.op == 'l') {
        moves.push_back(move(p, "sale_return", s.units, s.cost, day));
        moves.back().documentLineId = line("ret", s.op == 'r' ? std::optional(lineOf.at(s.of)) : std::nullopt);
      }
      if (s.op == 'v') voids.push_back(movementOf.at(s.of));
      PostedStock posted = post(moves, voids);
      movementOf.push_back(posted.movementIds.empty() ? "" : posted.movementIds[0]);
      lineOf.push_back(saleLine);
      expectSameAsFullReplay("step " + std::to_string(i));
    }
    if (!c.finalBooks.empty()) {
      EXPECT_EQ(books(p), c.finalBooks);
    }
  }
}

// Random histories of a few products under both methods: purchases, sales, returns of
// earlier sales (some after their sale was voided), loose returns, back-dated movements and
// voids, each posting checked against a rebuild from scratch.
TEST_F(KeptLayers, RandomReturnsMatchFullReplay) {
  allowNegative(true);
  for (const char* method : {"fifo", "average"}) {
    for (std::uint32_t seed : {7u, 1234u, 99991u}) {
      SCOPED_TRACE(std::string(method) + " seed " + std::to_string(seed));
      shop.setSetting("inventoryValuation", method);
      std::mt19937 random(seed);
      const std::string name = std::string(method) + std::to_string(seed);
      const std::vector<std::string> products = {product(name + "A"), product(name + "B"), product(name + "C")};
      std::vector<std::pair<std::string, std::string>> sales;  // invoice line, product
      std::vector<std::string> live;
      int newest = 0;
      for (int step = 0; step < 120; ++step) {
        const std::string& p = products[random() % products.size()];
        const int roll = static_cast<int>(random() % 20);
        int day = roll < 4 ? static_cast<int>(random() % (newest + 1)) : newest + static_cast<int>(random() % 2);
        newest = std::max(newest, day);
        char date[32];
        std::snprintf(date, sizeof date, "2025-%02d-%02d", 1 + day / 28, 1 + day % 28);
        const std::int64_t qty = 1 + static_cast<std::int64_t>(random() % 9000);
        MovementInput m = move(p, "purchase", 0, 1 + random() % 900, date);
        m.qty = qty;
        if (roll < 8) {
          m = move(p, "sale", 0, std::nullopt, date);
          m.qty = -qty;
          m.documentLineId = line("inv", std::nullopt);
          sales.emplace_back(*m.documentLineId, p);
        } else if (roll < 13 && !sales.empty()) {
          const auto& [sold, product] = sales[random() % sales.size()];
          m = move(product, "sale_return", 0, 1 + random() % 900, date);
          m.qty = qty;
          m.documentLineId = line("ret", sold);
        } else if (roll == 13) {
          m.kind = "sale_return";
          m.documentLineId = line("ret", std::nullopt);
        }
        std::vector<std::string> voids;
        if (roll >= 18 && !live.empty()) {
          const std::size_t at = random() % live.size();
          voids.push_back(live[at]);
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        }
        live.push_back(post({m}, voids).movementIds[0]);
        expectSameAsFullReplay("step " + std::to_string(step));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Issuing holds each product's on hand while its scope is open: a posting inside the scope
// drops what it changed, so the next read and the next check of an out see the new figure.
TEST_F(StockLedger, AScopeHoldsOnHandOnlyUntilAPostingChangesIt) {
  allowNegative(false);
  const std::string p = product("Rice");
  const std::string other = product("Salt");
  post({move(p, "purchase", 10, 100, "2025-03-01"), move(other, "purchase", 3, 50, "2025-03-01")});
  const SettingsScope scope(shop);
  EXPECT_EQ(onHandOf(shop, p), 10000);
  EXPECT_EQ(onHandOf(shop, other), 3000);
  const PostedStock sale = post({move(p, "sale", -4, std::nullopt, "2025-03-02")});
  EXPECT_EQ(onHandOf(shop, p), 6000);
  EXPECT_EQ(onHandOf(shop, other), 3000);
  EXPECT_EQ(errorKey([&] { post({move(p, "sale", -7, std::nullopt, "2025-03-03")}); }), "stock.insufficient");
  post({}, {sale.movementIds.at(0)});
  EXPECT_EQ(onHandOf(shop, p), 10000);
  EXPECT_EQ(onHandOf(shop, p), ledgerSum(p));
  // An edited sale voids its movement and posts the new one in one posting: the new one is
  // checked against the stock the void gave back, not the figure held before it.
  const PostedStock nine = post({move(p, "sale", -9, std::nullopt, "2025-03-04")});
  EXPECT_EQ(onHandOf(shop, p), 1000);
  post({move(p, "sale", -10, std::nullopt, "2025-03-04")}, {nine.movementIds.at(0)});
  EXPECT_EQ(onHandOf(shop, p), 0);
  EXPECT_EQ(errorKey([&] { post({move(p, "sale", -1, std::nullopt, "2025-03-05")}, {}); }), "stock.insufficient");
  EXPECT_EQ(onHandOf(shop, p), ledgerSum(p));
}

}  // namespace
}  // namespace vorn::areas::inventory
