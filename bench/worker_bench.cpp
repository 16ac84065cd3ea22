// Throughput of the data worker's loop: a trivial query ("SELECT 1" through the statement
// cache) posted as a message and answered through the sink, on a real database file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "data/worker.hpp"

namespace {

using nlohmann::json;
using namespace vorn::data;

class BenchWorker {
 public:
  BenchWorker() {
    folder_ = std::filesystem::temp_directory_path() /
              ("vorn-worker-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    WorkerOptions options;
    options.databasePath = folder_ / "vorn.db";
    options.areas = {Area{"bench",
                          {{"ping",
                            OperationKind::kQuery,
                            {},
                            false,
                            "",
                            "one trivial query",
                            SyncRun([](OperationContext& ctx, const json&) {
                              return json(ctx.db().get("SELECT 1")->get<std::int64_t>(0));
                            })}},
                          nullptr,
                          nullptr}};
    options.sink = [this](json message) {
      if (message["kind"] != "reply" && message["kind"] != "state") return;
      std::lock_guard lock(mutex_);
      if (message["kind"] == "state") {
        open_ = message["state"]["phase"] == "open";
      } else {
        ++replies_;
      }
      arrived_.notify_all();
    };
    // A mirror store without copies, so the missing file starts a new shop.
    options.hostCalls = std::make_shared<HostCalls>();
    emptyMirror_ = options.hostCalls->serve(
        "mirror.list", [](json, HostReply reply) { reply.resolve(json::array()); });
    worker_ = std::make_unique<Worker>(std::move(options));
    worker_->post({{"kind", "start"}});
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return open_; });
  }
  ~BenchWorker() {
    worker_.reset();
    std::filesystem::remove_all(folder_);
  }

  // Posts `count` queries and waits for all of their replies.
  void ask(int count) {
    std::uint64_t target;
    {
      std::lock_guard lock(mutex_);
      target = replies_ + static_cast<std::uint64_t>(count);
    }
    for (int i = 0; i < count; ++i) {
      worker_->post({{"kind", "query"}, {"id", ++nextId_}, {"name", "ping"}, {"args", nullptr}});
    }
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return replies_ >= target; });
  }

 private:
  std::filesystem::path folder_;
  HostCalls::Serving emptyMirror_;
  std::unique_ptr<Worker> worker_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool open_ = false;
  std::uint64_t replies_ = 0;
  std::int64_t nextId_ = 0;
};

// One query at a time: post, run on the worker thread, reply through the sink.
void BM_QueryRoundTrip(benchmark::State& state) {
  BenchWorker worker;
  for (auto _ : state) worker.ask(1);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryRoundTrip)->UseRealTime();

// Many queries in flight, as a page's first render asks them.
void BM_QueryPipelined(benchmark::State& state) {
  BenchWorker worker;
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) worker.ask(batch);
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_QueryPipelined)->Arg(100)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
