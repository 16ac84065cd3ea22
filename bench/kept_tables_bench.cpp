// The kept tables of a benchmark shop filled again in steps by a running worker, while a
// trivial query is asked over and over as a page would: the query's latency (worst, 99th
// percentile, median) while the fill is under way, the fill's whole time, and beside them
// the time one plain statement takes to compute each table's rows (what the first build held
// the queue for before the fill took steps).
//
//   kept_tables_bench [products movements heavy heavyMovements parties documents]
//
// (the sizes of bench_shop.hpp; the default is the full benchmark shop).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

data::Area probeArea() {
  return data::Area{
      "keptBench",
      {{"ping", data::OperationKind::kQuery, {}, false, "", "one trivial query",
        data::SyncRun([](data::OperationContext& ctx, const json&) {
          return json(ctx.db().get("SELECT 1")->get<std::int64_t>(0));
        }),
        true, ""},
       {"keptFilling", data::OperationKind::kQuery, {}, false, "", "the kept tables filling",
        data::SyncRun([](data::OperationContext& ctx, const json&) {
          return json(data::keptFilling(ctx.db()));
        }),
        true, ""}},
      nullptr,
      nullptr,
      nullptr,
      std::nullopt};
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[at];
}

void runWorker(const std::filesystem::path& file) {
  data::WorkerOptions options;
  options.databasePath = file;
  options.areas = areas::allAreas();
  options.areas.push_back(probeArea());
  const auto opening = bench::Clock::now();
  bench::WorkerDriver worker(std::move(options));
  const double openMs = std::chrono::duration<double, std::milli>(bench::Clock::now() - opening).count();
  std::printf("open: %.1f ms\n", openMs);

  std::vector<double> latencies;
  const auto started = bench::Clock::now();
  json filling = worker.query("keptFilling", json::object());
  std::printf("filling after the open: %s\n", filling.dump().c_str());
  std::string last = filling.dump();
  while (!filling.empty()) {
    for (int i = 0; i < 50; ++i) {
      const auto asked = bench::Clock::now();
      worker.query("ping", json::object());
      latencies.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - asked).count());
    }
    filling = worker.query("keptFilling", json::object());
    if (filling.dump() != last) {
      last = filling.dump();
      std::printf("  %8.1f s: filling %s\n",
                  std::chrono::duration<double>(bench::Clock::now() - started).count(), last.c_str());
    }
  }
  const double fillMs = std::chrono::duration<double, std::milli>(bench::Clock::now() - started).count();
  std::printf("stepped refill of every table: %.1f s, %zu trivial queries answered meanwhile\n",
              fillMs / 1000.0, latencies.size());
  if (!latencies.empty()) {
    std::printf("trivial query during the refill: worst %.2f ms, p99 %.2f ms, median %.3f ms, over 50 ms: %lld\n",
                percentile(latencies, 1.0), percentile(latencies, 0.99), percentile(latencies, 0.5),
                static_cast<long long>(std::count_if(latencies.begin(), latencies.end(),
                                                     [](double ms) { return ms > 50; })));
  }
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

  // One plain statement per table: every row computed at once, as a first build did.
  {
    auto db = bench::openAsWorker(file);
    for (const data::KeptTable* table : keptTables()) {
      const bench::Sample plain = bench::timeOnce([&] {
        db->exec("DROP TABLE IF EXISTS temp.plain_rows");
        db->exec("CREATE TEMP TABLE plain_rows AS SELECT * FROM (" + table->plain() + ")");
      });
      const std::int64_t rows = db->get("SELECT count(*) FROM temp.plain_rows")->get<std::int64_t>(0);
      std::printf("plain refill of %-18s %10.1f ms (cpu %10.1f), %lld rows\n", table->name.c_str(),
                  plain.wall, plain.cpu, static_cast<long long>(rows));
    }
    db->exec("DROP TABLE IF EXISTS temp.plain_rows");
    // Lost: every table dropped, as a restored file of an older build may come.
    for (const data::KeptTable* table : keptTables()) {
      for (const std::string& name : table->tables(*db)) db->exec("DROP TABLE IF EXISTS main.\"" + name + "\"");
      db->exec("DROP TABLE IF EXISTS main.\"" + table->name + "_meta\"");
    }
    db->pragma("wal_checkpoint(TRUNCATE)");
  }

  // Two starts of a worker over the file: every table dropped, then (the tables now whole)
  // every stamp made by another rule.
  for (const char* start : {"dropped", "stale"}) {
    if (std::string(start) == "stale") {
      auto db = bench::openAsWorker(file);
      for (const data::KeptTable* table : keptTables()) {
        db->exec("UPDATE main.\"" + table->name + "_meta\" SET stamp = x'00'");
      }
      db->pragma("wal_checkpoint(TRUNCATE)");
    }
    std::printf("== every kept table %s\n", start);
    runWorker(file);
  }
  return 0;
}
