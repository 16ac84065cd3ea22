// The close of a changed shop as the host closes it, through the real data worker and the
// host's real mirror store (its worker paths, on a folder under $TMPDIR), on a working copy
// of the kept benchmark shop (bench_shop.hpp): the shop is opened, its full check waited
// for, one product saved, and then the last safety copy started, the database closed, and
// the copy waited for. Figures: the time to the closed, marked file (what a session that
// ends within a few seconds must allow) and to the copy written; beside them, the same
// close with the copy waited for before the database closes (the order in which the copy
// held the close). After each close, whether the marker is there and the next start's
// time to `open`, which says whether it took the bounded check. Median and worst of the
// rounds, with the load average. Not a test: it prints figures.
//   VORN_BENCH_DOCUMENTS=n close_bench [rounds]   (n documents, a tenth as many parties
//   and products; 100000 is the 370 MB shop)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "areas/all_areas.hpp"
#include "bench_shop.hpp"
#include "data/clean_close.hpp"
#include "data/worker.hpp"
#include "mirror/mirror_commands.hpp"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Round {
  double open = 0;      // start to `open`
  double closed = 0;    // close begun to the database closed and marked
  double copied = 0;    // close begun to the last copy written
  bool marked = false;  // the clean-close marker was there afterwards
  bool copyOk = false;
};

// One session on `file`: open, wait for the full check, save a product, close as the host
// does (`copyFirst`: the copy waited for before the database closes).
Round session(const std::filesystem::path& file, bool copyFirst, int round) {
  Round figures;
  auto calls = std::make_shared<vorn::data::HostCalls>();
  auto served = vorn::host::serveMirrorPaths(*calls, [](std::function<void()> job) {
    std::thread(std::move(job)).detach();
  });
  std::mutex mutex;
  std::condition_variable arrived;
  bool open = false;
  json reply;
  vorn::data::WorkerOptions options;
  options.databasePath = file;
  options.areas = vorn::areas::allAreas();
  options.hostCalls = calls;
  options.log = [](std::string_view line) { std::fprintf(stderr, "  worker: %.*s\n", int(line.size()), line.data()); };
  options.sink = [&](json message) {
    std::lock_guard lock(mutex);
    if (message["kind"] == "state" && message["state"]["phase"] == "open") open = true;
    if (message["kind"] == "reply") reply = message;
    arrived.notify_all();
  };
  vorn::data::Worker worker(std::move(options));
  auto began = Clock::now();
  worker.post({{"kind", "start"}});
  {
    std::unique_lock lock(mutex);
    arrived.wait(lock, [&] { return open; });
  }
  figures.open = msSince(began);
  // The shop has been in use long enough for its full check to pass.
  std::promise<void> checked;
  worker.enqueue([&](vorn::data::OperationContext& ctx) -> boost::asio::awaitable<void> {
    co_await ctx.untilCheckedInFull();
    checked.set_value();
  });
  checked.get_future().wait();
  worker.post({{"kind", "command"},
               {"id", 1},
               {"name", "productSave"},
               {"args",
                {{"id", nullptr},
                 {"input",
                  {{"name", "Closing item " + std::to_string(round) + (copyFirst ? "a" : "b")},
                   {"unit", "Pcs"},
                   {"inventoryEnabled", false},
                   {"saleRate", 1000}}}}}});
  {
    std::unique_lock lock(mutex);
    arrived.wait(lock, [&] { return !reply.is_null(); });
    if (reply["ok"] != true) std::fprintf(stderr, "productSave: %s\n", reply.dump().c_str());
  }
  auto closing = Clock::now();
  worker.startLastCopy();
  auto waitCopy = [&] {
    while (!worker.lastCopy().settled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    figures.copied = msSince(closing);
    figures.copyOk = worker.lastCopy().ok;
  };
  if (copyFirst) waitCopy();
  worker.closeDatabase();
  figures.closed = msSince(closing);
  figures.marked = std::filesystem::exists(vorn::data::cleanCloseMarker(file));
  if (!copyFirst) waitCopy();
  worker.shutdown();
  return figures;
}

std::string show(std::vector<double> list) {
  std::sort(list.begin(), list.end());
  std::string text = "median " + std::to_string(static_cast<long>(list[list.size() / 2])) +
                     " ms, worst " + std::to_string(static_cast<long>(list.back())) + " ms (";
  for (std::size_t i = 0; i < list.size(); ++i) {
    text += (i ? ", " : "") + std::to_string(static_cast<long>(list[i]));
  }
  return text + ")";
}

double loadAverage() {
  double load[1] = {0};
  getloadavg(load, 1);
  return load[0];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const vorn::bench::ShopFacts shop = vorn::bench::ensureShop(vorn::bench::shopSizeAsked());
  std::filesystem::path home =
      std::filesystem::temp_directory_path() / ("vorn-close-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home / "db");
  ::setenv("VORN_POS_HOME", home.c_str(), 1);
  std::filesystem::path file = vorn::bench::workingCopy(shop, home / "db");
  std::printf("shop: %s, %.0f MB\n", shop.file.c_str(), static_cast<double>(shop.bytes) / 1e6);
  // The copy's first session runs the full check before the shop opens.
  Round first = session(file, false, 0);
  std::printf("first session of the copy: open %.0f ms, closed %.0f ms, marker %s\n", first.open,
              first.closed, first.marked ? "written" : "MISSING");
  std::vector<double> closedBeside, copiedBeside, closedAfter, copiedAfter, loads;
  // Each start follows the close before it: its time to `open` tells that close's tale.
  std::vector<double> openAfterBeside, openAfterCopyFirst;
  int markedBeside = 0, markedAfter = 0, copiesBeside = 0, copiesAfter = 0;
  for (int i = 1; i <= rounds; ++i) {
    loads.push_back(loadAverage());
    Round after = session(file, true, i);
    openAfterBeside.push_back(after.open);
    closedAfter.push_back(after.closed);
    copiedAfter.push_back(after.copied);
    markedAfter += after.marked;
    copiesAfter += after.copyOk;
    Round beside = session(file, false, i);
    openAfterCopyFirst.push_back(beside.open);
    closedBeside.push_back(beside.closed);
    copiedBeside.push_back(beside.copied);
    markedBeside += beside.marked;
    copiesBeside += beside.copyOk;
  }
  std::printf("copy beside, close never waits for it:\n");
  std::printf("  close to the database closed and marked: %s\n", show(closedBeside).c_str());
  std::printf("  close to the last copy written:          %s\n", show(copiedBeside).c_str());
  std::printf("  marked %d of %d, copies written %d of %d\n", markedBeside, rounds, copiesBeside, rounds);
  std::printf("  the next start to open:                  %s\n", show(openAfterBeside).c_str());
  std::printf("copy first, then the close (the copy holding the close):\n");
  std::printf("  close to the database closed and marked: %s\n", show(closedAfter).c_str());
  std::printf("  close to the last copy written:          %s\n", show(copiedAfter).c_str());
  std::printf("  marked %d of %d, copies written %d of %d\n", markedAfter, rounds, copiesAfter, rounds);
  std::printf("  the next start to open:                  %s\n", show(openAfterCopyFirst).c_str());
  std::string load;
  for (double l : loads) load += (load.empty() ? "" : ", ") + std::to_string(l).substr(0, 5);
  std::printf("load average (1 min) at each round: %s\n", load.c_str());
  std::filesystem::remove_all(home);
  return 0;
}
