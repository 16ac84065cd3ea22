// The first page of the expense list (expenseList) on the shared benchmark shop's 500,000
// expenses (bench_shop.hpp): by date, by amount with a type filter, with a rare search and
// with a search holding a non-ASCII letter, message in to reply out through the worker (CPU
// time is the whole process's, so the worker thread counts); beside each, the same
// ORDER BY ... LIMIT 51 read straight from SQLite on the same file as the reference, the
// searches matching the texts themselves (folded by fold_name where the letters need it).
// Read only: one copy serves every run. The copy's first start fills what the worker keeps
// beside the schema (the expense keys among them); that wait is taken, and reported, before
// anything is timed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "areas/all_areas.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/collation.hpp"
#include "data/kept_table.hpp"
#include "data/worker.hpp"

namespace {

using nlohmann::json;
using namespace vorn::data;

struct Shop : vorn::bench::ShopCopy {
  Shop() : ShopCopy("expense-list-bench") {
    std::fprintf(stderr, "first start of the copy (kept tables filled): %.1f s\n", startSeconds);
  }
};

Shop& shop() {
  static Shop one;
  return one;
}

struct Case {
  const char* label;
  json args;
  const char* reference;  // the same order and limit in plain SQL; ?1 the organization
};

const std::string kFuel = vorn::bench::expenseTypeId(3);
#define EXPENSE_COLUMNS "SELECT e.id, e.number, e.expense_date, e.note, e.total, e.created_at "
#define BY_DATE " ORDER BY e.expense_date DESC, e.created_at DESC, e.id DESC LIMIT 51"

const Case kCases[] = {
    {"date", {{"sort", "date"}}, EXPENSE_COLUMNS "FROM expense e WHERE e.org_id = ?1" BY_DATE},
    {"amount of a type",
     {{"sort", "amount"}, {"categoryId", kFuel}},
     EXPENSE_COLUMNS
     ", (SELECT sum(l.amount) FROM expense_line l WHERE l.expense_id = e.id AND l.category_id = "
     "'xt3') AS shown FROM expense e WHERE e.org_id = ?1 AND EXISTS (SELECT 1 FROM expense_line f "
     "WHERE f.expense_id = e.id AND f.category_id = 'xt3') ORDER BY shown DESC, e.expense_date "
     "DESC, e.created_at DESC, e.id DESC LIMIT 51"},
    {"rare search",
     {{"sort", "date"}, {"search", "quokka"}},
     EXPENSE_COLUMNS
     "FROM expense e WHERE e.org_id = ?1 AND (e.number LIKE '%quokka%' OR e.note LIKE '%quokka%' "
     "OR EXISTS (SELECT 1 FROM expense_line l JOIN expense_category c ON c.id = l.category_id "
     "WHERE l.expense_id = e.id AND c.name LIKE '%quokka%'))" BY_DATE},
    {"non-ASCII search",
     {{"sort", "date"}, {"search", "CAFÉ CRÈME"}},
     EXPENSE_COLUMNS
     "FROM expense e WHERE e.org_id = ?1 AND (instr(fold_name(e.number), 'café crème') OR "
     "instr(fold_name(e.note), 'café crème') OR EXISTS (SELECT 1 FROM expense_line l JOIN "
     "expense_category c ON c.id = l.category_id WHERE l.expense_id = e.id AND "
     "instr(fold_name(c.name), 'café crème')))" BY_DATE},
};

// The rows the worker's first page must hold: a whole page, except the rare search's few.
bool wholeEnough(const Case& c, std::size_t rows) {
  return std::string(c.label) == "rare search" ? rows > 0 : rows == 50;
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

void BM_RawReference(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.label);
  sqlite3* db = shop().rawDb();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, c.reference, -1, &statement, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    return;
  }
  for (auto _ : state) {
    sqlite3_bind_text(statement, 1, shop().orgId.c_str(), -1, SQLITE_TRANSIENT);
    std::size_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
    sqlite3_reset(statement);
    if (rows == 0) state.SkipWithError("reference: no rows");
  }
  sqlite3_finalize(statement);
}
BENCHMARK(BM_RawReference)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
