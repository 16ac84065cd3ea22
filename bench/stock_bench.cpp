// Stock and product figures on a generated shop of 100,000 products and 2,000,000 stock
// movements (a plain program, not a test): scan lookup, one sale's stock posting with its
// cost refresh, a full revaluation after switching the cost method, and the first page of
// the product list with and without a search. Prints one line per figure.
//
// Each figure is wall time and the process's CPU time over the same span (the CPU time
// stays comparable on a busy machine).
//
//   stock_bench [products] [movements per product] [folder] [keep]
//
// With "keep" the shop file is left in the folder and a later run with the same sizes
// starts from it instead of generating it again.
#include <sqlite3.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "areas/products/product_keys.hpp"
#include "areas/products/operations.generated.hpp"
#include "areas/products/product_scan.hpp"
#include "areas/inventory/stock_ledger.hpp"
#include "data/collation.hpp"
#include "data/database.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/organization.hpp"

using namespace vorn;
using namespace vorn::areas;
using Clock = std::chrono::steady_clock;

namespace {

class BenchContext : public data::OperationContext {
 public:
  BenchContext(data::Database& db, std::string orgId) : db_(db), orgId_(std::move(orgId)) {}
  data::Database& db() override { return db_; }
  const std::string& orgId() const override { return orgId_; }
  std::int64_t now() const override { return ++now_; }
  void changed(const std::vector<std::string>&) override {}
  boost::asio::awaitable<nlohmann::json> hostCall(std::string, nlohmann::json) override {
    throw std::logic_error("no host");
  }
  std::function<void()> onEvent(std::string, data::EventListener) override { return [] {}; }
  std::vector<std::uint8_t> exportBytes() override { return {}; }
  boost::asio::awaitable<nlohmann::json> mirrorNow(bool) override {
    throw std::logic_error("no mirror");
  }
  void replaceDatabase(std::span<const std::uint8_t>) override {}
  std::optional<std::int64_t> recoveredFrom() const override { return std::nullopt; }

 private:
  data::Database& db_;
  std::string orgId_;
  mutable std::int64_t now_ = 1'750'000'000'000;
};

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A span of wall and CPU time.
struct Span {
  Clock::time_point wall = Clock::now();
  double cpu = cpuMs();
};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// "12.3 ms (cpu 11.9 ms)" for the span, divided by `runs`.
std::string figure(const Span& span, int runs = 1) {
  char text[96];
  std::snprintf(text, sizeof text, "%.3f ms (cpu %.3f ms)", msSince(span.wall) / runs,
                (cpuMs() - span.cpu) / runs);
  return text;
}

const char* kWords[] = {"Apple",  "Bolt",   "Cable", "Drill", "Éclair", "Filter", "Glue",
                        "Hammer", "Ink",    "Jar",   "Knife", "Lamp",   "Mug",    "Nail",
                        "Oil",    "Pencil", "Quilt", "Rope",  "Soap",   "Tape"};

std::string barcodeOf(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "2%011d", n);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int products = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int perProduct = argc > 2 ? std::atoi(argv[2]) : 20;
  const std::filesystem::path folder =
      argc > 3 ? argv[3] : std::filesystem::temp_directory_path() / "vorn-stock-bench";
  const bool keep = argc > 4 && std::string(argv[4]) == "keep";
  const std::filesystem::path file =
      folder / ("shop-" + std::to_string(products) + "-" + std::to_string(perProduct) + ".db");
  const bool reuse = keep && std::filesystem::exists(file);
  if (!reuse) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }

  auto db = data::Database::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // The worker's own settings: exclusive lock, WAL, synchronous FULL, foreign keys, cache.
  data::safePragmas(*db);
  data::runMigrations(db->raw());
  data::registerNameRules(db->raw());
  const std::string orgId = data::ensureOrganization(*db, data::systemClock());
  BenchContext ctx(*db, orgId);
  std::mt19937 random(42);

  if (!reuse) {
    Span span;
    db->transaction([&] {
      for (int n = 0; n < products; ++n) {
        const std::string id = "p" + std::to_string(n);
        const std::string name = std::string(kWords[random() % 20]) + " " +
                                 kWords[random() % 20] + " " + std::to_string(n);
        db->run(
            "INSERT INTO product (id, org_id, name, code, barcode, unit, sale_rate, buy_rate, "
            "inventory_enabled, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'Pcs', ?6, "
            "?7, 1, 0, 0)",
            id, orgId, name, "C" + std::to_string(n), barcodeOf(n), 1000 + random() % 9000,
            500 + random() % 4000);
        for (int m = 0; m < perProduct; ++m) {
          const bool in = m == 0 || random() % 3 == 0;
          char date[16];
          std::snprintf(date, sizeof date, "202%d-%02d-%02d", 3 + static_cast<int>(random() % 2),
                        1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
          db->run(
              "INSERT INTO stock_movement (id, org_id, product_id, kind, qty, unit_cost, "
              "occurred_on, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
              id + "-" + std::to_string(m), orgId, id, in ? "purchase" : "sale",
              in ? 1000 * (5 + static_cast<std::int64_t>(random() % 20))
                 : -1000 * (1 + static_cast<std::int64_t>(random() % 4)),
              in ? std::optional<std::int64_t>(500 + random() % 4000) : std::nullopt, date, m);
        }
      }
    });
    std::printf("generate %d products, %d movements: %s\n", products, products * perProduct,
                figure(span).c_str());
  }
  // Every run starts from the average books.
  db->run("UPDATE organization SET settings = json_set(settings, '$.inventoryValuation', "
          "'average') WHERE id = ?1",
          orgId);

  Span span;
  auto first = inventory::refreshCosts(ctx);
  std::printf("cost build (average): %s, %d products, %zu failures\n", figure(span).c_str(),
              first.refreshed, first.failures.size());

  span = Span();
  products::syncProductKeys(*db);
  std::printf("first product key build: %s\n", figure(span).c_str());

  const int lookups = 2000;
  span = Span();
  int found = 0;
  for (int i = 0; i < lookups; ++i) {
    found += products::lookupCode(*db, orgId, barcodeOf(static_cast<int>(random() % products)))
                 .kind == "found";
  }
  std::printf("scan lookup by barcode: %s each (%d/%d found)\n", figure(span, lookups).c_str(),
              found, lookups);
  span = Span();
  for (int i = 0; i < lookups; ++i) {
    products::lookupCode(*db, orgId, "c" + std::to_string(random() % products));
  }
  std::printf("scan lookup by code: %s each\n", figure(span, lookups).c_str());

  const int sales = 500;
  span = Span();
  for (int i = 0; i < sales; ++i) {
    inventory::MovementInput sale;
    sale.productId = "p" + std::to_string(random() % products);
    sale.kind = "sale";
    sale.qty = -1000;
    sale.occurredOn = "2024-12-31";
    db->transaction([&] { inventory::postStock(ctx, {{}, {sale}, false}); });
  }
  std::printf("one sale's posting with refresh (own transaction, WAL, synchronous FULL): %s "
              "each\n",
              figure(span, sales).c_str());

  auto page = [&](const char* label, nlohmann::json args) {
    args["limit"] = 50;
    products::productList(ctx, args);  // warm
    const int runs = 20;
    Span t;
    std::size_t rows = 0;
    for (int i = 0; i < runs; ++i) rows = products::productList(ctx, args)["rows"].size();
    std::printf("productList first page %s: %s (%zu rows)\n", label, figure(t, runs).c_str(),
                rows);
  };
  page("by name, no search", nlohmann::json::object());
  page("search \"hammer\"", {{"search", "hammer"}});
  page("search \"ink 9999\" (rare)", {{"search", "ink 9999"}});
  page("search \"éclair\"", {{"search", "éclair"}});
  page("search \"zzz\" (none)", {{"search", "zzz"}});

  db->run("UPDATE organization SET settings = json_set(settings, '$.inventoryValuation', 'fifo') "
          "WHERE id = ?1",
          orgId);
  span = Span();
  auto rebuild = inventory::refreshCosts(ctx);
  std::printf("full revaluation after switching to fifo: %s, %d products\n", figure(span).c_str(),
              rebuild.refreshed);
  span = Span();
  inventory::refreshCosts(ctx);
  std::printf("read after it (nothing dirty): %s\n", figure(span).c_str());
  db->close();
  if (!keep) std::filesystem::remove_all(folder);
  return 0;
}
