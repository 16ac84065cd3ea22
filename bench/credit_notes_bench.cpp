// The first page of the credit note list (creditNotePage) in each of its orders and with a
// search, on the shared benchmark shop (bench_shop.hpp), message in to reply out through the
// worker (CPU time is the whole process's, so the worker thread counts); beside each, the
// same read of 51 rows with what each note has allocated and refunded, straight from SQLite
// on the same file, as the reference, and between them the operation called in process (what
// the worker's queue and thread hop add is the difference). Read only: one copy serves every run. The copy's first
// start builds what the worker makes at every attach and fills the kept tables; that wait is
// taken, and reported, before anything is timed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "areas/all_areas.hpp"
#include "areas/payments/operations.generated.hpp"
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
  Shop() : ShopCopy("credit-notes-bench") {
    const json totals = driver->query("creditNoteTotals", json::object());
    std::fprintf(stderr, "first start of the copy (attach work, kept tables filled): %.1f s; %s credit notes\n",
                 startSeconds, totals["count"].dump().c_str());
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
  const char* reference;  // the filter's tail and order in plain SQL
};

const char* const kSelect =
    "SELECT d.id, d.number, d.party_id, p.name, d.issue_date, d.total, d.created_at, r.id, r.number, "
    "coalesce((SELECT sum(amount) FROM credit_allocation a WHERE a.credit_note_id = d.id AND a.reversed_at IS NULL), 0), "
    "coalesce((SELECT sum(amount) FROM payment m WHERE m.document_id = d.id AND m.reversed_at IS NULL), 0) "
    "FROM document d JOIN party p ON p.id = d.party_id "
    "LEFT JOIN document r ON r.id = d.source_document_id AND r.type = 'sales_return' "
    "LEFT JOIN party_figures f ON f.party_id = d.party_id "
    "WHERE d.org_id = ?1 AND d.type = 'credit_note' AND d.status = 'issued' AND d.deleted_at IS NULL ";

const Case kCases[] = {
    {"date", {{"sort", "date"}}, "ORDER BY d.issue_date DESC, d.created_at DESC, d.id DESC LIMIT 51"},
    {"amount", {{"sort", "amount"}}, "ORDER BY d.total DESC, d.id DESC LIMIT 51"},
    {"client", {{"sort", "client"}}, "ORDER BY f.sort_key, d.issue_date DESC, d.id DESC LIMIT 51"},
    {"search", {{"sort", "date"}, {"search", "perera"}},
     "AND (fold_name(coalesce(d.number, '')) LIKE '%perera%' OR fold_name(p.name) LIKE '%perera%' "
     "OR fold_name(coalesce(r.number, '')) LIKE '%perera%') "
     "ORDER BY d.issue_date DESC, d.created_at DESC, d.id DESC LIMIT 51"},
};

void BM_CreditNotePageFirst(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.label);
  json args = c.args;
  args["after"] = nullptr;
  args["limit"] = 50;
  if (!shop().driver) return state.SkipWithError("the worker is closed: run the references last");
  for (auto _ : state) {
    const json reply = shop().driver->query("creditNotePage", args);
    if (!reply.contains("rows") || reply["rows"].empty())
      state.SkipWithError(("creditNotePage: " + reply.dump().substr(0, 200)).c_str());
  }
}
BENCHMARK(BM_CreditNotePageFirst)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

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
// shop: the page's own work, without the worker's queue and the hop to its thread.
void BM_InProcess(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.label);
  vorn::bench::BenchContext ctx(inProcess(), shop().orgId);
  json args = c.args;
  args["after"] = nullptr;
  args["limit"] = 50;
  vorn::areas::payments::CreditNotePageArgs parsed;
  vorn::areas::payments::fill(args, parsed);
  for (auto _ : state) {
    const json reply = vorn::areas::payments::creditNotePage(ctx, parsed);
    if (reply["rows"].empty()) state.SkipWithError("creditNotePage in process: no rows");
  }
}
BENCHMARK(BM_InProcess)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_RawReference(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.label);
  shop().inProcessDb.reset();  // it holds the file alone, as the worker does
  sqlite3* db = shop().rawDb();
  // The worker's page cache, so that both read from memory alike.
  sqlite3_exec(db, "PRAGMA cache_size = -65536", nullptr, nullptr, nullptr);
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string(kSelect) + c.reference;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    return;
  }
  for (auto _ : state) {
    sqlite3_bind_text(statement, 1, shop().orgId.c_str(), -1, SQLITE_TRANSIENT);
    int rows = 0;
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
BENCHMARK(BM_RawReference)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
