// The documents' hot paths: computeDocumentTotals of a 200-line document with three taxes
// (run on every keystroke in the editor and for every document a report recomputes), and
// updateDraft of that document through the worker, message in to reply out, on a copy of
// the shared benchmark shop (bench_shop.hpp: a million documents, their parties, stock and
// money).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "areas/documents/document_totals.hpp"
#include "areas/all_areas.hpp"
#include "bench_shop.hpp"
#include "data/worker.hpp"

namespace {

using nlohmann::json;
using namespace vorn::data;
using namespace vorn::areas::documents;

constexpr int kLines = 200;

// The shop's own taxes (bench_shop.hpp): ids and rates as the generator writes them.
json taxes() {
  return json::array({{{"id", "vat"}, {"rateBp", 1500}, {"inclusive", false}, {"withholding", false}},
                      {{"id", "gst"}, {"rateBp", 800}, {"inclusive", true}, {"withholding", false}},
                      {{"id", "wht"}, {"rateBp", 200}, {"inclusive", false}, {"withholding", true}}});
}

json lines(bool withProducts) {
  json list = json::array();
  for (int i = 0; i < kLines; ++i) {
    json line = {{"description", "Item " + std::to_string(i)},
                 {"qty", 1000 + (i % 7) * 250},
                 {"rate", 1999 + i * 37},
                 {"taxIds", {"vat", "gst", "wht"}}};
    if (withProducts) line["productId"] = "p" + std::to_string(i % 20);
    list.push_back(std::move(line));
  }
  return list;
}

void BM_ComputeTotals200Lines3Taxes(benchmark::State& state) {
  const TotalsInput input = totalsInputFromJson({{"lines", lines(false)},
                                                 {"taxes", taxes()},
                                                 {"discountLevel", "overall"},
                                                 {"overallDiscount", {{"kind", "percent"}, {"bp", 350}}},
                                                 {"shipping", 500},
                                                 {"adjustment", -3}});
  for (auto _ : state) benchmark::DoNotOptimize(computeDocumentTotals(input));
}
BENCHMARK(BM_ComputeTotals200Lines3Taxes);

class BenchWorker {
 public:
  BenchWorker() {
    folder_ = std::filesystem::temp_directory_path() / ("vorn-documents-bench-" + std::to_string(::getpid()));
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

  json command(const std::string& name, json args) {
    const std::int64_t id = ++nextId_;
    worker_->post({{"kind", "command"}, {"id", id}, {"name", name}, {"args", std::move(args)}});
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

void BM_UpdateDraft200LinesThroughWorker(benchmark::State& state) {
  // One worker on one copy for every run the library makes of this function: copying and
  // opening a shop of this size takes far longer than the runs.
  static BenchWorker worker;
  json input = {{"type", "invoice"}, {"partyId", vorn::bench::clientId(1)}, {"issueDate", "2026-01-02"}, {"discountLevel", "overall"},
                {"lines", lines(true)}};
  const json id = worker.command("createDraft", {{"input", input}});
  int round = 0;
  for (auto _ : state) {
    input["adjustment"] = ++round % 50;  // a real change each time
    worker.command("updateDraft", {{"id", id}, {"input", input}});
  }
}
// The CPU column counts every thread of the process, the worker's included, so it stays
// readable when other work shares the machine; the real time includes the wait for the disk.
BENCHMARK(BM_UpdateDraft200LinesThroughWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
