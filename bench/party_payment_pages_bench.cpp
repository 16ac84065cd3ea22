// The first page of the two lists a shop opens most among its money: the client list
// (partyPage, balances of 100,000 parties) in each of its orders, and the payments list
// (paymentPage) in each of its orders, message in to reply out through the worker, on a
// copy of the shared benchmark shop (bench_shop.hpp). Read only: one copy serves every run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "areas/all_areas.hpp"
#include "bench_shop.hpp"
#include "data/worker.hpp"

namespace {

using nlohmann::json;
using namespace vorn::data;

class BenchWorker {
 public:
  BenchWorker() {
    folder_ = std::filesystem::temp_directory_path() /
              ("vorn-pages-bench-" + std::to_string(::getpid()));
    static const vorn::bench::ShopFacts shop = vorn::bench::ensureShop({});
    WorkerOptions options;
    options.databasePath = vorn::bench::workingCopy(shop, folder_);
    options.areas = vorn::areas::allAreas();
    options.log = [](std::string_view) {};
    options.sink = [this](json message) {
      std::lock_guard lock(mutex_);
      if (message["kind"] == "state") open_ = message["state"]["phase"] == "open";
      if (message["kind"] == "reply") last_ = std::move(message);
      arrived_.notify_all();
    };
    worker_ = std::make_unique<Worker>(std::move(options));
    worker_->post({{"kind", "start"}});
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return open_; });
  }
  ~BenchWorker() {
    worker_.reset();
    std::filesystem::remove_all(folder_);
  }

  json query(const std::string& name, json args) {
    const std::int64_t id = ++nextId_;
    worker_->post({{"kind", "query"}, {"id", id}, {"name", name}, {"args", std::move(args)}});
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return last_.is_object() && last_["id"] == id; });
    if (last_["ok"] != true) throw std::runtime_error(last_.dump());
    return last_["value"];
  }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<Worker> worker_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool open_ = false;
  json last_;
  std::int64_t nextId_ = 0;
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

}  // namespace

BENCHMARK_MAIN();
