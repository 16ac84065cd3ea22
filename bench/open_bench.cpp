// The worker's opening road, from `start` to the `open` phase with every area's attach work,
// on a working copy of the kept benchmark shop (bench_shop.hpp): after a clean close (the
// bounded check; the full check then runs beside the shop) and after a close that left no
// clean-close marker, as a crash does (the full check first). Beside them in the same
// sitting: a new shop's first start, and SQLite's integrity check of the same file read
// straight, the reference for what a full check costs. Median and worst of the rounds, with
// the load average. Not a test: it prints figures.
//   VORN_BENCH_DOCUMENTS=n open_bench [rounds] [full rounds]   (n documents, a tenth as many
//   parties and products; unset: the default shop. The rounds with a full check, which take
//   minutes on the default shop, are the first `full rounds` of them; all by default.)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "areas/all_areas.hpp"
#include "bench_shop.hpp"
#include "data/clean_close.hpp"
#include "data/host_calls.hpp"
#include "data/worker.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Starts a worker on `file`, waits for `open`, closes it the way the host does; answers the
// milliseconds from `start` to `open`.
double startToOpen(const std::filesystem::path& file) {
  std::mutex mutex;
  std::condition_variable arrived;
  bool open = false;
  // The host's mirror store as a new PC has it: no copies.
  auto calls = std::make_shared<vorn::data::HostCalls>();
  auto serving = calls->serve("mirror.list", [](nlohmann::json, vorn::data::HostReply reply) {
    reply.resolve(nlohmann::json::array());
  });
  vorn::data::WorkerOptions options;
  options.hostCalls = calls;
  options.databasePath = file;
  options.areas = vorn::areas::allAreas();
  options.log = [](std::string_view line) { std::fprintf(stderr, "  worker: %.*s\n", static_cast<int>(line.size()), line.data()); };
  options.sink = [&](nlohmann::json message) {
    std::lock_guard lock(mutex);
    if (message["kind"] == "state" && message["state"]["phase"] == "open") open = true;
    if (message["kind"] == "state" && message["state"]["phase"] != "open" &&
        message["state"]["phase"] != "opening" && message["state"]["phase"] != "migrating") {
      std::fprintf(stderr, "unexpected phase %s\n", message.dump().c_str());
      std::exit(1);
    }
    arrived.notify_all();
  };
  vorn::data::Worker worker(std::move(options));
  auto began = Clock::now();
  worker.post({{"kind", "start"}});
  {
    std::unique_lock lock(mutex);
    arrived.wait(lock, [&] { return open; });
  }
  double ms = msSince(began);
  worker.shutdown();
  return ms;
}

double rawIntegrityCheck(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  auto began = Clock::now();
  sqlite3_exec(db, "PRAGMA integrity_check", nullptr, nullptr, nullptr);
  double ms = msSince(began);
  sqlite3_close(db);
  return ms;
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
  const int fullRounds = argc > 2 ? std::atoi(argv[2]) : rounds;
  const vorn::bench::ShopFacts shop = vorn::bench::ensureShop(vorn::bench::shopSizeAsked());
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vorn-open-bench-" + std::to_string(::getpid()));
  std::filesystem::path file = vorn::bench::workingCopy(shop, folder);
  std::printf("shop: %s, %.0f MB\n", shop.file.c_str(), static_cast<double>(shop.bytes) / 1e6);
  // The copy's first start does the attach work a kept shop may lack, and closes cleanly.
  std::printf("first start of the copy: %.0f ms\n", startToOpen(file));
  std::vector<double> clean, unclean, fresh, raw, loads;
  for (int i = 0; i < rounds; ++i) {
    loads.push_back(loadAverage());
    clean.push_back(startToOpen(file));
    if (i < fullRounds) {
      vorn::data::requireFullCheck(file);
      unclean.push_back(startToOpen(file));
    }
    std::filesystem::path newShop = folder / ("new-" + std::to_string(i)) / "vorn.db";
    fresh.push_back(startToOpen(newShop));
    if (i < fullRounds) raw.push_back(rawIntegrityCheck(file));
  }
  std::printf("start to open after a clean close:   %s\n", show(clean).c_str());
  std::printf("start to open after an unclean close: %s\n", show(unclean).c_str());
  std::printf("a new shop's first start:            %s\n", show(fresh).c_str());
  std::printf("reference, PRAGMA integrity_check read straight: %s\n", show(raw).c_str());
  std::string load;
  for (double l : loads) load += (load.empty() ? "" : ", ") + std::to_string(l).substr(0, 5);
  std::printf("load average (1 min) at each round: %s\n", load.c_str());
  std::filesystem::remove_all(folder);
  return 0;
}
