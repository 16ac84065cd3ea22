// The first page of the invoices tab (docList) and its group totals (docListGroups) at
// 1,000,000 documents of the shared benchmark shop (bench_shop.hpp), by date, by client and
// with a search, message in to reply out through the worker (CPU time is the whole process's, so
// the worker thread counts); beside each, the same ORDER BY ... LIMIT 51 read straight from
// SQLite on the same file as the reference, and for the searched month totals the same sums
// read straight from SQLite. Read only: one copy serves every run. The kept shop may predate
// what the worker makes at every attach (its indexes, the kept tables of this build): the
// copy's first start builds them, and that wait (until no kept table is filling) is taken,
// and reported, before anything is timed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
  // The first day of the month of the last row of the first searched page.
  std::string searchedSince;

  Shop()
      : ShopCopy("doc-list-bench", [](vorn::bench::WorkerDriver& worker) {
          worker.query("docList", {{"tab", "invoices"}, {"inputs", {{"sort", "client"}}}, {"after", nullptr}, {"limit", 50}});
        }) {
    std::fprintf(stderr, "first start of the copy (attach work, one client page, kept tables filled): %.1f s\n",
                 startSeconds);
    const json searched =
        driver->query("docList", {{"tab", "invoices"},
                                  {"inputs", {{"sort", "date"}, {"search", "perera"}}},
                                  {"after", nullptr},
                                  {"limit", 50}});
    searchedSince = searched["rows"].back()["issueDate"].get<std::string>().substr(0, 7) + "-01";
  }
};

Shop& shop() {
  static Shop one;
  return one;
}

struct Case {
  const char* label;
  json inputs;
  const char* from;       // the tables read
  const char* reference;  // the same order and limit in plain SQL; ?1 the organization
};

const char* const kColumns =
    "SELECT d.id, d.number, d.type, d.status, d.party_id, p.name, d.issue_date, d.due_date, d.total, d.created_at ";
const char* const kDocuments = "FROM document d JOIN party p ON p.id = d.party_id WHERE 1 ";
// The client order walks the parties' kept sort keys, as the worker does.
const char* const kByParty =
    "FROM party_figures f CROSS JOIN document d INDEXED BY document_party_date_idx ON d.party_id = f.party_id CROSS JOIN party p ON p.id = d.party_id "
    "WHERE f.org_id = ?1 AND f.kind = 'client' AND p.kind = f.kind ";
const char* const kFilter = "AND d.org_id = ?1 AND d.type IN ('invoice', 'sales_return') AND d.deleted_at IS NULL ";

const Case kCases[] = {
    {"date", {{"sort", "date"}}, kDocuments,
     "ORDER BY d.issue_date DESC, (d.type = 'sales_return') DESC, d.created_at DESC, d.id DESC LIMIT 51"},
    {"client", {{"sort", "client"}}, kByParty,
     "ORDER BY f.sort_key, d.issue_date DESC, (d.type = 'sales_return') DESC, d.created_at DESC, d.id DESC LIMIT 51"},
    {"search", {{"sort", "date"}, {"search", "perera"}}, kDocuments,
     "AND (fold_name(coalesce(d.number, '')) LIKE '%perera%' OR fold_name(p.name) LIKE '%perera%') "
     "ORDER BY d.issue_date DESC, (d.type = 'sales_return') DESC, d.created_at DESC, d.id DESC LIMIT 51"},
};

void BM_DocListFirst(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.label);
  const json args = {{"tab", "invoices"}, {"inputs", c.inputs}, {"after", nullptr}, {"limit", 50}};
  if (!shop().driver) return state.SkipWithError("the worker is closed: run the references last");
  for (auto _ : state) {
    const json reply = shop().driver->query("docList", args);
    if (reply["rows"].size() != 50) state.SkipWithError(("docList: " + reply.dump().substr(0, 200)).c_str());
  }
}
BENCHMARK(BM_DocListFirst)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_DocListGroupsFirst(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.label);
  if (!shop().driver) return state.SkipWithError("the worker is closed: run the references last");
  const json page = shop().driver->query("docList", {{"tab", "invoices"}, {"inputs", c.inputs}, {"after", nullptr}, {"limit", 50}});
  json rows = json::array();
  for (const json& row : page["rows"]) rows.push_back({{"partyId", row["partyId"]}, {"issueDate", row["issueDate"]}});
  const json args = {{"tab", "invoices"}, {"inputs", c.inputs}, {"rows", rows}, {"through", page["rows"].back()}};
  for (auto _ : state) {
    const json reply = shop().driver->query("docListGroups", args);
    if (reply["keys"].size() != 50) state.SkipWithError(("docListGroups: " + reply.dump().substr(0, 200)).c_str());
  }
}
BENCHMARK(BM_DocListGroupsFirst)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_RawReference(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  state.SetLabel(c.label);
  sqlite3* db = shop().rawDb();
  sqlite3_stmt* statement = nullptr;
  const std::string sql = std::string(kColumns) + c.from + kFilter + c.reference;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    return;
  }
  for (auto _ : state) {
    sqlite3_bind_text(statement, 1, shop().orgId.c_str(), -1, SQLITE_TRANSIENT);
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
    sqlite3_reset(statement);
    if (rows != 51) state.SkipWithError("reference: not 51 rows");
  }
  sqlite3_finalize(statement);
}
BENCHMARK(BM_RawReference)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The month totals of the searched list straight from SQLite, the party names matched through
// their kept folded names: the reference of docListGroups with a search, through the month of
// the first page's last row as the worker sums it.
void BM_RawSearchedMonths(benchmark::State& state) {
  state.SetLabel("search months");
  const std::string since = shop().searchedSince;
  sqlite3* db = shop().rawDb();
  sqlite3_stmt* statement = nullptr;
  const std::string sql =
      "SELECT substr(d.issue_date, 1, 7), "
      "sum(CASE WHEN d.type = 'sales_return' THEN -d.total ELSE d.total END) "
      "FROM document d WHERE d.org_id = ?1 AND d.type IN ('invoice', 'sales_return') "
      "AND d.deleted_at IS NULL AND d.status = 'issued' AND d.issue_date >= ?2 "
      "AND (d.party_id IN (SELECT party_id FROM party_figures WHERE folded_name LIKE '%perera%') "
      "OR fold_name(coalesce(d.number, '')) LIKE '%perera%') GROUP BY 1";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    return;
  }
  for (auto _ : state) {
    sqlite3_bind_text(statement, 1, shop().orgId.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, since.c_str(), -1, SQLITE_TRANSIENT);
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++rows;
    sqlite3_reset(statement);
    if (rows == 0) state.SkipWithError("reference: no month");
  }
  sqlite3_finalize(statement);
}
BENCHMARK(BM_RawSearchedMonths)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
