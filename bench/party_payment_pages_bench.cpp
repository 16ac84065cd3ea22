// The first page of the two lists a shop opens most among its money: the client list
// (partyPage, balances of 100,000 parties) in each of its orders, and the payments list
// (paymentPage) in each of its orders with its totals (paymentTotals), message in to reply out
// through the worker, on a copy of the shared benchmark shop (bench_shop.hpp). Read only: one copy
// serves every run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "areas/all_areas.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/worker.hpp"

namespace {

using nlohmann::json;
using namespace vorn::data;

// The worker on a copy of the shop, removed again at exit.
class BenchWorker {
 public:
  BenchWorker()
      : folder_(std::filesystem::temp_directory_path() /
                ("vorn-pages-bench-" + std::to_string(::getpid()))) {
    static const vorn::bench::ShopFacts shop = vorn::bench::ensureShop({});
    WorkerOptions options;
    options.databasePath = vorn::bench::workingCopy(shop, folder_);
    options.areas = vorn::areas::allAreas();
    driver_ = std::make_unique<vorn::bench::WorkerDriver>(std::move(options));
  }
  ~BenchWorker() {
    driver_.reset();
    std::filesystem::remove_all(folder_);
  }

  json query(const std::string& name, json args) { return driver_->query(name, std::move(args)); }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<vorn::bench::WorkerDriver> driver_;
};

BenchWorker& worker() {
  static BenchWorker one;
  return one;
}

const char* const kPartySorts[] = {"orgName", "clientName", "balance", "total", "unpaid"};
const char* const kPaymentSorts[] = {"date", "voucher", "client", "amount"};

void BM_PartyPageFirst(benchmark::State& state) {
  const json args = {{"kind", "client"}, {"sort", kPartySorts[state.range(0)]}, {"limit", 50}};
  state.SetLabel(kPartySorts[state.range(0)]);
  worker();  // copying and opening the shop stays out of the timing
  for (auto _ : state) {
    const json page = worker().query("partyPage", args);
    if (page["rows"].size() != 50) state.SkipWithError("partyPage: not a full page");
  }
}
BENCHMARK(BM_PartyPageFirst)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaymentPageFirst(benchmark::State& state) {
  const json args = {{"direction", "in"}, {"sort", kPaymentSorts[state.range(0)]}, {"limit", 50}};
  state.SetLabel(kPaymentSorts[state.range(0)]);
  worker();
  for (auto _ : state) {
    const json page = worker().query("paymentPage", args);
    if (page["rows"].size() != 50) state.SkipWithError("paymentPage: not a full page");
  }
}
BENCHMARK(BM_PaymentPageFirst)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The count and sum under the payments list, without filters and within one year.
void BM_PaymentTotals(benchmark::State& state) {
  json args = {{"direction", "in"}};
  if (state.range(0) == 1) args.update({{"from", "2024-01-01"}, {"to", "2024-12-31"}});
  state.SetLabel(state.range(0) == 1 ? "one year" : "all");
  worker();
  for (auto _ : state) {
    const json totals = worker().query("paymentTotals", args);
    if (totals["count"].get<std::int64_t>() <= 0) state.SkipWithError("paymentTotals: no vouchers");
  }
}
BENCHMARK(BM_PaymentTotals)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
