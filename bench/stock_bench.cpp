// Stock and product figures on the shared benchmark shop (a plain program, not a test):
// one sale's posting on a product with a long history and on one with a short one, the
// first scan and the first list page after a start, a rare-word search, a plain list page
// holding long-history products, and the revaluation after switching the cost method.
// Every figure is printed beside a raw reference: the same result written or read with
// plain SQL on the same file in the same run. Each figure is the median of its runs, wall
// time with the process's CPU time over the same span.
//
//   stock_bench [products] [movements per product] [heavy products] [heavy movements]
//               [parties] [documents]
//   (VORN_BENCH_SKIP_SWITCH=1: without the method switch)
//
// The shop is built once per machine (bench_shop.hpp); this program works on a copy.
#include <sqlite3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_kit.hpp"
#include "data/shape.hpp"
#include "bench_shop.hpp"
#include "areas/all_areas.hpp"
#include "areas/inventory/costing.hpp"
#include "areas/inventory/stock_ledger.hpp"
#include "areas/products/operations.generated.hpp"
#include "areas/products/product_scan.hpp"
#include "data/kept_table.hpp"
#include "data/collation.hpp"
#include "data/database.hpp"
#include "data/open_database.hpp"
#include "data/organization.hpp"

using namespace vorn;
using namespace vorn::areas;
using namespace vorn::bench;

namespace {

// A later start on the same file: the same settings and attach, without the integrity
// check the first open already ran (it takes minutes on a shop of this size and is not
// what these figures are about).
std::unique_ptr<data::Database> reopenAsWorker(const std::filesystem::path& file) {
  auto db = data::DatabasePool(file).open();
  data::safePragmas(*db);
  data::registerNameRules(db->raw());
  for (const data::Area& area : areas::allAreas()) {
    if (area.onAttach) area.onAttach(*db);
  }
  data::fillKeptTables(*db);
  return db;
}

// The raw reference of a list page: the first 51 products in the key table's name order,
// each with on hand from its latest cost row.
void rawListPage(data::Database& db, const std::string& orgId) {
  db.all("SELECT k.product_id, p.name, (SELECT c.on_hand FROM stock_cost c WHERE c.product_id = "
         "p.id ORDER BY c.occurred_on DESC, c.created_at DESC, c.movement_id DESC LIMIT 1) "
         "FROM product_keys k JOIN product p ON p.id = k.product_id WHERE k.org_id = ?1 AND "
         "k.active = 1 ORDER BY k.sort_key, k.product_id LIMIT 51",
         orgId);
}

std::int64_t stamp = 1'900'000'000'000;
// After the shop's whole history, so each sale posted here is its product's newest movement.
constexpr const char* kSaleDay = "2026-01-15";

// The raw reference of one sale's posting: the movement and its one cost row continued
// from the product's latest row, as plain statements in one transaction.
void rawSale(data::Database& db, const std::string& orgId, const std::string& product) {
  db.transaction([&] {
    auto last = db.get(
        "SELECT on_hand, avg_cost, value FROM stock_cost WHERE product_id = ?1 "
        "ORDER BY occurred_on DESC, created_at DESC, movement_id DESC LIMIT 1",
        product);
    const std::int64_t onHand = last->get<std::int64_t>(0) - 1000;
    const std::int64_t avg = last->get<std::int64_t>(1);
    const std::int64_t value = onHand > 0 ? last->get<std::int64_t>(2) - avg : 0;
    const std::string id = "raw-" + std::to_string(++stamp);
    db.run("INSERT INTO stock_movement (id, org_id, product_id, kind, qty, occurred_on, "
           "created_at) VALUES (?1, ?2, ?3, 'sale', -1000, ?5, ?4)",
           id, orgId, product, stamp, std::string(kSaleDay));
    db.run("INSERT INTO stock_cost (movement_id, org_id, product_id, occurred_on, created_at, "
           "kind, qty, value_change, cogs, on_hand, avg_cost, value) VALUES (?1, ?2, ?3, "
           "?10, ?4, 'sale', -1000, ?5, ?6, ?7, ?8, ?9)",
           id, orgId, product, stamp, value - last->get<std::int64_t>(2),
           last->get<std::int64_t>(2) - value, onHand, avg, value, std::string(kSaleDay));
    db.run("DELETE FROM stock_cost_dirty WHERE product_id = ?1", product);
  });
}

void postSale(BenchContext& ctx, const std::string& product) {
  inventory::MovementInput sale;
  sale.productId = product;
  sale.kind = "sale";
  sale.qty = -1000;
  sale.occurredOn = kSaleDay;
  ctx.db().transaction([&] { inventory::postStock(ctx, {{}, {sale}, false}); });
}

// The raw reference of a revaluation: one ordered read of every live movement, the replay,
// and the cost rows rewritten in bulk with their indexes dropped and made again, in one
// transaction that is rolled back.
Sample rawRevaluation(data::Database& db, inventory::CostMethod method) {
  return timeOnce([&] {
    db.exec("PRAGMA cache_size = -65536; BEGIN");
    db.exec("DROP INDEX stock_cost_date_idx; DROP INDEX stock_cost_line_idx; "
            "DROP INDEX stock_cost_product_idx; DELETE FROM stock_cost;");
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db.raw(),
                       "SELECT id, org_id, product_id, occurred_on, created_at, kind, qty, "
                       "unit_cost FROM stock_movement WHERE voided_at IS NULL "
                       "ORDER BY product_id, occurred_on, created_at, id",
                       -1, &read, nullptr);
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db.raw(),
                       "INSERT INTO stock_cost (movement_id, org_id, product_id, occurred_on, "
                       "created_at, kind, qty, value_change, cogs, on_hand, avg_cost, value) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10, ?11)",
                       -1, &write, nullptr);
    struct Row {
      std::string id, org, product, date, kind;
      std::int64_t created, qty;
    };
    std::vector<Row> rows;
    std::vector<inventory::ReplayMovement> input;
    auto flush = [&] {
      if (rows.empty()) return;
      const auto steps = inventory::replay(input, method);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        sqlite3_bind_text(write, 1, r.id.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(write, 2, r.org.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(write, 3, r.product.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(write, 4, r.date.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(write, 5, r.created);
        sqlite3_bind_text(write, 6, r.kind.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(write, 7, r.qty);
        sqlite3_bind_int64(write, 8, steps[i].valueChange);
        sqlite3_bind_int64(write, 9, steps[i].onHand);
        sqlite3_bind_int64(write, 10, steps[i].avgCost);
        sqlite3_bind_int64(write, 11, steps[i].value);
        sqlite3_step(write);
        sqlite3_reset(write);
      }
      rows.clear();
      input.clear();
    };
    while (sqlite3_step(read) == SQLITE_ROW) {
      auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(read, i))); };
      Row r{text(0), text(1), text(2), text(3), text(5), sqlite3_column_int64(read, 4),
            sqlite3_column_int64(read, 6)};
      if (!rows.empty() && rows.back().product != r.product) flush();
      std::optional<std::int64_t> cost;
      if (sqlite3_column_type(read, 7) != SQLITE_NULL) cost = sqlite3_column_int64(read, 7);
      input.push_back({r.qty, cost, std::nullopt});
      rows.push_back(std::move(r));
    }
    flush();
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    db.exec(
        "CREATE INDEX stock_cost_date_idx ON stock_cost (org_id, occurred_on, kind, qty, "
        "value_change, cogs, product_id, document_id); "
        "CREATE INDEX stock_cost_line_idx ON stock_cost (document_line_id, value_change); "
        "CREATE INDEX stock_cost_product_idx ON stock_cost (product_id, occurred_on, created_at, "
        "movement_id, on_hand, avg_cost, value);");
    db.exec("ROLLBACK; PRAGMA cache_size = -2000");
  });
}

}  // namespace

int main(int argc, char** argv) {
  bench::ShopSize size;
  if (argc > 1) size.products = std::atoi(argv[1]);
  if (argc > 2) size.movementsPerProduct = std::atoi(argv[2]);
  if (argc > 3) size.heavyProducts = std::atoi(argv[3]);
  if (argc > 4) size.heavyMovements = std::atoi(argv[4]);
  if (argc > 5) size.parties = std::atoi(argv[5]);
  if (argc > 6) size.documents = std::atoi(argv[6]);
  const bench::ShopFacts shop = bench::ensureShop(size);
  if (shop.builtMs > 0) {
    std::printf("built the shop in %.0f ms (rows %.0f ms, check %.0f ms, worker's open %.0f ms): "
                "%lld documents, %lld movements, %lld payments\n",
                shop.built.totalMs, shop.built.writeMs, shop.built.checkMs, shop.built.openMs,
                static_cast<long long>(shop.built.documents),
                static_cast<long long>(shop.built.movements),
                static_cast<long long>(shop.built.payments));
  }
  std::printf("shop file: %s, %.1f MB\n", shop.file.c_str(),
              static_cast<double>(shop.bytes) / 1e6);
  std::printf("shop: %d products, %d movements each, %d products with %d\n", size.products,
              size.movementsPerProduct, size.heavyProducts, size.heavyMovements);
  const auto folder = std::filesystem::temp_directory_path() / "vorn-stock-bench";
  const auto file = bench::workingCopy(shop, folder);

  // A start: the first scan and the first list page on a connection just opened.
  {
    std::unique_ptr<data::Database> db;
    const Sample open = timeOnce([&] { db = openAsWorker(file); });
    BenchContext ctx(*db, shop.orgId);
    const std::string code = "c" + std::to_string(size.products / 3);
    products::ScanHit hit;
    const Sample scan = timeOnce([&] { hit = products::lookupCode(*db, shop.orgId, code); });
    const Sample raw = timeOnce([&] {
      db->get("SELECT id FROM product WHERE id = ?1", bench::productId(size.products / 3 + 1));
    });
    std::printf("open as the worker does: %.3f ms\n", open.wall);
    print(("first scan after a start (" + hit.kind + ")").c_str(), scan, raw);
    db->close();
    db = reopenAsWorker(file);
    BenchContext ctx2(*db, shop.orgId);
    const Sample page = timeOnce([&] {
      products::productList(ctx2, {{"limit", 50}});
    });
    const Sample rawPage = timeOnce([&] { rawListPage(*db, shop.orgId); });
    print("first list page after a start", page, rawPage);
    db->close();
  }

  auto db = reopenAsWorker(file);
  BenchContext ctx(*db, shop.orgId);

  // Posting one sale: long and short history, each beside the raw continuation.
  if (size.heavyProducts > 0) {
    const std::string heavy = bench::heavyId(0);
    const std::string light = bench::productId(7);
    postSale(ctx, heavy);  // warm
    postSale(ctx, light);
    const Sample onHeavy = median(9, [&] { postSale(ctx, heavy); });
    const Sample rawHeavy = median(9, [&] { rawSale(*db, shop.orgId, heavy); });
    const Sample onLight = median(9, [&] { postSale(ctx, light); });
    const Sample rawLight = median(9, [&] { rawSale(*db, shop.orgId, light); });
    char label[96];
    std::snprintf(label, sizeof label, "one sale, product with %d movements",
                  size.heavyMovements);
    print(label, onHeavy, rawHeavy);
    std::snprintf(label, sizeof label, "one sale, product with %d movements",
                  size.movementsPerProduct);
    print(label, onLight, rawLight);
  }

  // List pages: the first page by name holds the long-history products.
  {
    auto page = [&](nlohmann::json args) {
      args["limit"] = 50;
      return median(5, [&] { products::productList(ctx, data::shapeRead<products::ProductListArgs>(args)); });
    };
    const Sample rawPage = median(5, [&] { rawListPage(*db, shop.orgId); });
    print("plain list page (long-history products on it)", page(nlohmann::json::object()),
          rawPage);
    const std::string rare = std::string(bench::kRareWord);
    // The raw trigram index query of the same text, its rows joined and sorted.
    auto rawSearch = [&](const std::string& text) {
      return median(5, [&] {
        db->all("SELECT p.id, p.name FROM product_keys_text f JOIN product_keys k ON k.key_id = "
                "f.rowid JOIN product p ON p.id = k.product_id WHERE product_keys_text MATCH ?1 "
                "ORDER BY k.sort_key LIMIT 51",
                "\"" + text + "\"");
      });
    };
    const Sample rawRare = rawSearch("quokka");
    print(("search for the rare word \"" + rare + "\"").c_str(), page({{"search", rare}}), rawRare);
    print("search \"hammer\"", page({{"search", "hammer"}}), rawSearch("hammer"));
    print("search \"zzz\" (none)", page({{"search", "zzz"}}), rawSearch("zzz"));
  }

  // The method switch (VORN_BENCH_SKIP_SWITCH=1 leaves it out).
  if (const char* skip = std::getenv("VORN_BENCH_SKIP_SWITCH"); skip && *skip == '1') {
    db->close();
    std::filesystem::remove_all(folder);
    return 0;
  }
  db->run("UPDATE organization SET settings = json_set(settings, '$.inventoryValuation', 'fifo') "
          "WHERE id = ?1",
          shop.orgId);
  inventory::CostRefresh rebuilt;
  const Sample switched = timeOnce([&] { rebuilt = inventory::refreshCosts(ctx); });
  const Sample raw = rawRevaluation(*db, inventory::CostMethod::kFifo);
  char label[96];
  std::snprintf(label, sizeof label, "method switch to fifo (%d products, %zu failures)",
                rebuilt.refreshed, rebuilt.failures.size());
  print(label, switched, raw);
  const Sample again = timeOnce([&] { inventory::refreshCosts(ctx); });
  std::printf("read after it (nothing dirty): %.3f ms\n", again.wall);
  db->close();
  std::filesystem::remove_all(folder);
  return 0;
}
