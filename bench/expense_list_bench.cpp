// The first page of the expense list (expenseList) on the shared benchmark shop's 500,000
// expenses (bench_shop.hpp): by date, by amount with a type filter, with a rare search and
// with a search holding a non-ASCII letter, message in to reply out through the worker (CPU
// time is the whole process's, so the worker thread counts); beside each, the same work read
// straight from SQLite on the same file as the reference: the same ORDER BY ... LIMIT 51 over
// the tables the operation reads (the kept keys for a search, the kept type rows for a type),
// with every line and the partner of the rows kept, every column the answer carries read out.
// The amount order of a type is also read from the expenses and their lines alone, as it
// costs without the kept type rows. Between them the operation called in process (what the
// worker's queue, thread hop and reply add is the difference) and one trivial query through
// the worker.
// Read only: one copy serves every run. The copy's first start fills what the worker keeps
// beside the schema (the expense keys among them); that wait is taken, and reported, before
// anything is timed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "areas/all_areas.hpp"
#include "areas/expenses/operations.generated.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/collation.hpp"
#include "data/kept_table.hpp"
#include "data/open_database.hpp"
#include "data/worker.hpp"

namespace {

using nlohmann::json;
using namespace vorn::data;

struct Shop : vorn::bench::ShopCopy {
  Shop() : ShopCopy("expense-list-bench") {
    std::fprintf(stderr, "first start of the copy (kept tables filled): %.1f s\n", startSeconds);
  }
  std::unique_ptr<Database> inProcessDb;  // the in-process cases' connection (inProcess())
};

Shop& shop() {
  static Shop one;
  return one;
}

struct Case {
  const char* label;
  json args;
};

const std::string kFuel = vorn::bench::expenseTypeId(3);

const Case kCases[] = {
    {"date", {{"sort", "date"}}},
    {"amount of a type", {{"sort", "amount"}, {"categoryId", kFuel}}},
    {"rare search", {{"sort", "date"}, {"search", "quokka"}}},
    {"non-ASCII search", {{"sort", "date"}, {"search", "CAFÉ CRÈME"}}},
};

// The rows the worker's first page must hold: a whole page, except the rare search's few.
bool wholeEnough(const Case& c, std::size_t rows) {
  return std::string(c.label) == "rare search" ? rows > 0 : rows == 50;
}

// The page's 51 rows in plain SQL (?1 the organization): the expense's columns, `shown` and
// its partner's id and way, in the list's order.
#define PAGE_COLUMNS                                                                         \
  "SELECT e.id, e.number, e.expense_date, e.note, e.total, e.created_at, e.partner_id, " \
  "e.partner_way, "
#define BY_DATE(o, id) \
  " ORDER BY " o ".expense_date DESC, " o ".created_at DESC, " o "." id " DESC LIMIT 51"

struct Reference {
  const char* label;
  const char* page;
  bool byAmount;
};

const Reference kReferences[] = {
    {"date", PAGE_COLUMNS "e.total AS shown FROM expense e WHERE e.org_id = ?1" BY_DATE("e", "id"),
     false},
    {"amount of a type (kept type rows)",
     PAGE_COLUMNS
     "t.shown AS shown FROM expense_keys_type t JOIN expense e ON e.id = t.expense_id WHERE "
     "t.org_id = ?1 AND t.category_id = 'xt3' ORDER BY t.shown DESC, t.expense_date DESC, "
     "t.created_at DESC, t.expense_id DESC LIMIT 51",
     true},
    {"rare search",
     PAGE_COLUMNS
     "e.total AS shown FROM expense_keys k JOIN expense e ON e.id = k.expense_id WHERE k.org_id = "
     "?1 AND instr(k.search_text, 'quokka') > 0" BY_DATE("k", "expense_id"),
     false},
    {"non-ASCII search",
     PAGE_COLUMNS
     "e.total AS shown FROM expense_keys k JOIN expense e ON e.id = k.expense_id WHERE k.org_id = "
     "?1 AND instr(k.search_text, 'café crème') > 0" BY_DATE("k", "expense_id"),
     false},
    {"amount of a type (expenses and lines alone)",
     PAGE_COLUMNS
     "(SELECT sum(l.amount) FROM expense_line l WHERE l.expense_id = e.id AND l.category_id = "
     "'xt3') AS shown FROM expense e WHERE e.org_id = ?1 AND EXISTS (SELECT 1 FROM expense_line "
     "f WHERE f.expense_id = e.id AND f.category_id = 'xt3') ORDER BY shown DESC, e.expense_date "
     "DESC, e.created_at DESC, e.id DESC LIMIT 51",
     true},
};

// The page with every line of each row and its partner's name, one joined row per line.
std::string withLines(const Reference& r) {
  return std::string("SELECT pg.id, pg.number, pg.expense_date, pg.note, pg.total, "
                     "pg.created_at, pg.shown, p.name, pg.partner_way, l.category_id, c.name, "
                     "l.amount FROM (") +
         r.page +
         ") pg LEFT JOIN partner p ON p.id = pg.partner_id LEFT JOIN expense_line l ON "
         "l.expense_id = pg.id LEFT JOIN expense_category c ON c.id = l.category_id ORDER BY " +
         (r.byAmount ? "pg.shown DESC, " : "") +
         "pg.expense_date DESC, pg.created_at DESC, pg.id DESC, l.rowid";
}

void BM_ExpenseListFirst(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.label);
  json args = c.args;
  args["after"] = nullptr;
  args["limit"] = 50;
  if (!shop().driver) return state.SkipWithError("the worker is closed: run the references last");
  for (auto _ : state) {
    const json reply = shop().driver->query("expenseList", args);
    if (!reply.contains("rows") || !wholeEnough(c, reply["rows"].size())) {
      state.SkipWithError(("expenseList: " + reply.dump().substr(0, 200)).c_str());
    }
  }
}
BENCHMARK(BM_ExpenseListFirst)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// One trivial query through the same worker: what the message in, the queue, the hop to
// the worker's thread and the reply out cost without any work, the floor under every
// figure above.
void BM_TrivialQuery(benchmark::State& state) {
  if (!shop().driver) return state.SkipWithError("the worker is closed: run the references last");
  for (auto _ : state) {
    if (shop().driver->query("ping", json::object()) != 1) state.SkipWithError("ping: no answer");
  }
}
BENCHMARK(BM_TrivialQuery)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The copy opened on this thread as the worker opens it (its pragmas, name rules, attach
// work and kept tables), once for every case: the worker, which holds the file alone, closes
// first. The whole-file check of an open is left out: the worker's start has just made it,
// and on the benchmark shop it takes minutes, at every call of every case.
Database& inProcess() {
  std::unique_ptr<Database>& db = shop().inProcessDb;
  if (!db) {
    shop().driver.reset();
    db = DatabasePool(shop().file).open();
    safePragmas(*db);
    registerNameRules(db->raw());
    for (const Area& area : vorn::areas::allAreas()) {
      if (area.onAttach) area.onAttach(*db);
    }
    fillKeptTables(*db);
  }
  return *db;
}

// The operation called on this thread over a connection opened as the worker opens the
// shop: the page's own work, without the worker's queue, the hop to its thread and the
// reply's way out.
void BM_InProcess(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.label);
  vorn::bench::BenchContext ctx(inProcess(), shop().orgId);
  json args = c.args;
  args["after"] = nullptr;
  args["limit"] = 50;
  vorn::areas::expenses::ExpenseListArgs parsed;
  vorn::areas::expenses::fill(args, parsed);
  for (auto _ : state) {
    const json reply = vorn::areas::expenses::expenseList(ctx, parsed);
    if (!wholeEnough(c, reply["rows"].size())) state.SkipWithError("expenseList in process");
  }
}
BENCHMARK(BM_InProcess)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_RawReference(benchmark::State& state) {
  const Reference& r = kReferences[state.range(0)];
  state.SetLabel(r.label);
  shop().inProcessDb.reset();  // it holds the file alone, as the worker does
  sqlite3* db = shop().rawDb();
  // The worker's page cache, so that both read from memory alike.
  sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, withLines(r).c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    return;
  }
  for (auto _ : state) {
    sqlite3_bind_text(statement, 1, shop().orgId.c_str(), -1, SQLITE_TRANSIENT);
    std::size_t rows = 0;
    std::size_t bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      ++rows;
      bytes += vorn::bench::readColumns(statement);
    }
    sqlite3_reset(statement);
    benchmark::DoNotOptimize(bytes);
    if (rows == 0) state.SkipWithError("reference: no rows");
  }
  sqlite3_finalize(statement);
}
BENCHMARK(BM_RawReference)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
