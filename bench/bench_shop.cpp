#include "bench_shop.hpp"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

#include "areas/all_areas.hpp"
#include "areas/inventory/costing.hpp"
#include "data/collation.hpp"
#include "data/database.hpp"
#include "data/dates.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/organization.hpp"

namespace vorn::bench {

namespace {

// Bumped whenever what the generator writes changes, so older kept files are not reused.
constexpr int kGeneratorVersion = 1;
constexpr std::int64_t kCreatedBase = 1'700'000'000'000;

const char* kWords[] = {"Apple",  "Bolt",   "Cable", "Drill", "Éclair", "Filter", "Glue",
                        "Hammer", "Ink",    "Jar",   "Knife", "Lamp",   "Mug",    "Nail",
                        "Oil",    "Pencil", "Quilt", "Rope",  "Soap",   "Tape"};

std::filesystem::path keptFolder() {
  const char* dir = std::getenv("VORN_BENCH_DIR");
  return dir && *dir ? std::filesystem::path(dir) : std::filesystem::path("/var/tmp/vorn-bench");
}

std::filesystem::path keptFile(const ShopSize& size) {
  char name[128];
  std::snprintf(name, sizeof name, "shop-v%d-%d-%d-%dx%d.db", kGeneratorVersion, size.products,
                size.movementsPerProduct, size.heavyProducts, size.heavyMovements);
  return keptFolder() / name;
}

// Day `n` after 2023-01-01 as an ISO date.
std::string dayText(int n) {
  using namespace std::chrono;
  const year_month_day day{sys_days{year{2023} / January / 1} + days{n}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    check(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr), db, sql);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement& text(int i, const std::string& value) {
    sqlite3_bind_text(stmt_, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& number(int i, std::int64_t value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  Statement& null(int i) {
    sqlite3_bind_null(stmt_, i);
    return *this;
  }
  void step() {
    check(sqlite3_step(stmt_), db_, "step");
    sqlite3_reset(stmt_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

struct Move {
  std::string id;
  std::string kind;
  std::int64_t qty;
  std::optional<std::int64_t> cost;
  std::string date;
  std::int64_t createdAt;
};

// One product's movements, dated in order over two years, and their cost rows.
void writeProduct(sqlite3* db, Statement& product, Statement& movement, Statement& cost,
                  const std::string& orgId, const std::string& id, int n, int moves,
                  std::mt19937& random, std::int64_t& created) {
  std::string name = std::string(kWords[random() % 20]) + " " + kWords[random() % 20] + " " +
                     std::to_string(n);
  if (n % kRareEvery == kRareEvery / 2) name = std::string(kRareWord) + " " + name;
  // The long-history products come first in name order, so the first list page holds them.
  if (id[0] == 'h') name = "Aardvark " + name;
  product.text(1, id)
      .text(2, orgId)
      .text(3, name)
      .text(4, "C" + std::to_string(n))
      .text(5, id[0] == 'p' ? barcodeOf(n) : "3" + std::to_string(100000000000 + n))
      .number(6, 1000 + random() % 9000)
      .number(7, 500 + random() % 4000)
      .step();

  std::vector<Move> list;
  list.reserve(moves);
  std::vector<areas::inventory::ReplayMovement> input;
  input.reserve(moves);
  for (int m = 0; m < moves; ++m) {
    const bool in = m == 0 || random() % 3 == 0;
    Move move{id + "-" + std::to_string(m),
              in ? "purchase" : "sale",
              in ? 1000 * (5 + static_cast<std::int64_t>(random() % 20))
                 : -1000 * (1 + static_cast<std::int64_t>(random() % 4)),
              in ? std::optional<std::int64_t>(500 + random() % 4000) : std::nullopt,
              dayText(static_cast<int>(static_cast<std::int64_t>(m) * 700 / moves)),
              ++created};
    input.push_back({move.qty, move.cost, std::nullopt});
    list.push_back(std::move(move));
  }
  const auto steps = areas::inventory::replay(input, areas::inventory::CostMethod::kAverage);
  for (int m = 0; m < moves; ++m) {
    const Move& move = list[m];
    movement.text(1, move.id).text(2, orgId).text(3, id).text(4, move.kind).number(5, move.qty);
    if (move.cost) {
      movement.number(6, *move.cost);
    } else {
      movement.null(6);
    }
    movement.text(7, move.date).number(8, move.createdAt).step();
    const auto& step = steps[m];
    cost.text(1, move.id)
        .text(2, orgId)
        .text(3, id)
        .text(4, move.date)
        .number(5, move.createdAt)
        .text(6, move.kind)
        .number(7, move.qty)
        .number(8, step.valueChange)
        .number(9, move.kind == "sale" ? -step.valueChange : 0)
        .number(10, step.onHand)
        .number(11, step.avgCost)
        .number(12, step.value)
        .step();
  }
  (void)db;
}

void build(const ShopSize& size, const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  const std::filesystem::path partial = file.string() + ".partial";
  std::filesystem::remove(partial);
  {
    auto db = data::Database::open(partial.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    data::runMigrations(db->raw());
    data::registerNameRules(db->raw());
    const std::string orgId = data::ensureOrganization(*db, data::systemClock());
    db->exec("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144;");
    sqlite3* raw = db->raw();
    db->exec("BEGIN");
    {
      Statement product(raw,
                        "INSERT INTO product (id, org_id, name, code, barcode, unit, sale_rate, "
                        "buy_rate, inventory_enabled, created_at, updated_at) VALUES (?1, ?2, ?3, "
                        "?4, ?5, 'Pcs', ?6, ?7, 1, 0, 0)");
      Statement movement(raw,
                         "INSERT INTO stock_movement (id, org_id, product_id, kind, qty, "
                         "unit_cost, occurred_on, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                         "?7, ?8)");
      Statement cost(raw,
                     "INSERT INTO stock_cost (movement_id, org_id, product_id, occurred_on, "
                     "created_at, kind, qty, value_change, cogs, on_hand, avg_cost, value) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
      std::mt19937 random(42);
      std::int64_t created = kCreatedBase;
      for (int n = 0; n < size.heavyProducts; ++n) {
        writeProduct(raw, product, movement, cost, orgId, heavyId(n), size.products + n,
                     size.heavyMovements, random, created);
      }
      for (int n = 0; n < size.products - size.heavyProducts; ++n) {
        writeProduct(raw, product, movement, cost, orgId, productId(n), n,
                     size.movementsPerProduct, random, created);
      }
    }
    // The cache rows above are the replay of every product under the shop's method.
    db->run("DELETE FROM stock_cost_dirty");
    db->run("INSERT OR REPLACE INTO stock_cost_meta (org_id, method, version) VALUES (?1, "
            "'average', 3)",
            orgId);
    db->exec("COMMIT");
    db->exec("PRAGMA journal_mode = DELETE");
    db->close();
  }
  // Opened once as the worker opens a shop, so it carries what every open makes.
  data::DatabasePool pool(partial);
  auto opened = data::tryOpenForUse(pool, [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  });
  if (!opened) throw std::runtime_error("the generated shop did not open");
  data::registerNameRules(opened->raw());
  for (const data::Area& area : areas::allAreas()) {
    if (area.onAttach) area.onAttach(*opened);
  }
  opened->pragma("wal_checkpoint(TRUNCATE)");
  opened->close();
  opened.reset();
  for (const char* side : {"-wal", "-shm", "-journal"}) {
    std::filesystem::remove(partial.string() + side);
  }
  std::filesystem::rename(partial, file);
}

}  // namespace

std::string productId(int n) { return "p" + std::to_string(n); }
std::string heavyId(int n) { return "h" + std::to_string(n); }

std::string barcodeOf(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "2%011d", n);
  return text;
}

ShopFacts ensureShop(const ShopSize& size) {
  ShopFacts facts;
  facts.file = keptFile(size);
  if (!std::filesystem::exists(facts.file)) {
    const auto start = std::chrono::steady_clock::now();
    std::fprintf(stderr, "building the benchmark shop %s ...\n", facts.file.c_str());
    build(size, facts.file);
    facts.builtMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
  }
  auto db = data::Database::open(facts.file.string(), SQLITE_OPEN_READONLY);
  facts.orgId = db->get("SELECT id FROM organization LIMIT 1")->get<std::string>(0);
  db->close();
  return facts;
}

std::filesystem::path workingCopy(const ShopFacts& shop, const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path copy = folder / "vorn.db";
  std::filesystem::copy_file(shop.file, copy);
  return copy;
}

}  // namespace vorn::bench
