// The kept tables of a benchmark shop filled again in steps by a running worker, one table at
// a time, left stale (stamped by another rule) and dropped: while the fill is under way a
// trivial query is asked over and over as a page would, and its wait in the worker's queue
// (worst, 99th percentile, median) is printed beside the fill's whole time and the time one
// plain statement takes to compute the table's rows (what a first build held the queue for
// before fills took steps).
//
//   kept_tables_bench [products movements heavy heavyMovements parties documents]
//
// (the sizes of bench_shop.hpp; the default is the full benchmark shop). VORN_KEPT_TABLES, a
// comma-separated list of table names, measures only those.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "areas/inventory/serial_keys.hpp"
#include "areas/parties/party_figures.hpp"
#include "areas/partner_stock/owner_holdings.hpp"
#include "areas/payments/voucher_rows.hpp"
#include "areas/products/product_keys.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/kept_table.hpp"

namespace vorn {
namespace {

using nlohmann::json;

const std::vector<const data::KeptTable*>& keptTables() {
  static const std::vector<const data::KeptTable*> tables = {
      &areas::parties::partyFiguresTable(), &areas::payments::voucherRowsTable(),
      &areas::partner_stock::ownerHoldingsTable(), &areas::inventory::serialKeysTable(),
      &areas::products::productKeysTable()};
  return tables;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[at];
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Run {
  double openMs = 0;
  double fillS = 0;
  std::vector<double> waits;
  std::string load;
};

// A worker started over the file; the trivial query asked until no table is filling.
Run runWorker(const std::filesystem::path& file) {
  Run run;
  data::WorkerOptions options;
  options.databasePath = file;
  options.areas = areas::allAreas();
  options.areas.push_back(vorn::bench::probeArea("keptBench"));
  const auto opening = bench::Clock::now();
  bench::WorkerDriver worker(std::move(options));
  run.openMs = std::chrono::duration<double, std::milli>(bench::Clock::now() - opening).count();
  const auto started = bench::Clock::now();
  json filling = worker.query("keptFilling", json::object());
  while (!filling.empty()) {
    for (int i = 0; i < 50; ++i) {
      const auto asked = bench::Clock::now();
      worker.query("ping", json::object());
      run.waits.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - asked).count());
    }
    filling = worker.query("keptFilling", json::object());
  }
  run.fillS = std::chrono::duration<double>(bench::Clock::now() - started).count();
  run.load = loadAverage();
  return run;
}

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  using namespace vorn;
  bench::ShopSize size;
  if (argc > 1) size.products = std::atoi(argv[1]);
  if (argc > 2) size.movementsPerProduct = std::atoi(argv[2]);
  if (argc > 3) size.heavyProducts = std::atoi(argv[3]);
  if (argc > 4) size.heavyMovements = std::atoi(argv[4]);
  if (argc > 5) size.parties = std::atoi(argv[5]);
  if (argc > 6) size.documents = std::atoi(argv[6]);
  const bench::ShopFacts shop = bench::ensureShop(size);
  std::printf("shop file: %s, %.1f MB (%d products, %d parties, %d documents)\n",
              shop.file.c_str(), static_cast<double>(shop.bytes) / 1e6, size.products,
              size.parties, size.documents);
  const auto folder = std::filesystem::temp_directory_path() / "vorn-kept-tables-bench";
  const auto file = bench::workingCopy(shop, folder);

  // A first start of this build: tables kept by another build fill (all at once).
  {
    const Run first = runWorker(file);
    std::printf("first start (every table this build had not stamped): open %.1f ms, filled in %.1f s, "
                "trivial query worst %.2f ms, median %.3f ms (load %s)\n",
                first.openMs, first.fillS, percentile(first.waits, 1.0),
                percentile(first.waits, 0.5), first.load.c_str());
  }

  std::printf("\n%-17s %6s %10s %8s %8s %9s %8s %8s %8s %6s  %s\n", "table", "rows", "plain ms",
              "left", "open ms", "whole s", "queries", "worst ms", "median", ">50ms", "load 1/5/15");
  const char* only = std::getenv("VORN_KEPT_TABLES");
  for (const data::KeptTable* table : keptTables()) {
    if (only && ("," + std::string(only) + ",").find("," + table->name + ",") == std::string::npos) {
      continue;
    }
    double plainMs = 0;
    std::int64_t rows = 0;
    {
      auto db = bench::openAsWorker(file);
      plainMs = bench::timeOnce([&] {
                  db->exec("DROP TABLE IF EXISTS temp.plain_rows");
                  db->exec("CREATE TEMP TABLE plain_rows AS SELECT * FROM (" + table->plain() + ")");
                }).wall;
      rows = db->get("SELECT count(*) FROM temp.plain_rows")->get<std::int64_t>(0);
      db->exec("DROP TABLE IF EXISTS temp.plain_rows");
    }
    for (const char* left : {"stale", "dropped"}) {
      {
        auto db = bench::openAsWorker(file);
        if (std::string(left) == "stale") {
          db->exec("UPDATE main.\"" + table->name + "_meta\" SET stamp = x'00'");
        } else {
          for (const std::string& name : table->tables(*db)) {
            db->exec("DROP TABLE IF EXISTS main.\"" + name + "\"");
          }
          db->exec("DROP TABLE IF EXISTS main.\"" + table->name + "_meta\"");
        }
        db->pragma("wal_checkpoint(TRUNCATE)");
      }
      const Run run = runWorker(file);
      std::printf("%-17s %6lld %10.1f %8s %8.1f %9.2f %8zu %8.2f %8.3f %6lld  %s\n",
                  table->name.c_str(), static_cast<long long>(rows), plainMs, left, run.openMs,
                  run.fillS, run.waits.size(), percentile(run.waits, 1.0),
                  percentile(run.waits, 0.5),
                  static_cast<long long>(std::count_if(run.waits.begin(), run.waits.end(),
                                                       [](double ms) { return ms > 50; })),
                  run.load.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
