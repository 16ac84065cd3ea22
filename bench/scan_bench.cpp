// The till's first scan after a start, through the real data worker on a working copy of
// the kept benchmark shop (bench_shop.hpp): the worker is started on the cleanly closed
// copy, and once it is `open` and the page has had its time to load (VORN_BENCH_PAGE_MS,
// 500 ms by default, the worker idle meanwhile), a code that no product has is scanned
// (`productScan`), then twenty more such codes. Beside them, the reference: the same
// look-up (the same SQL) on a connection just opened as the worker opens one. Median and
// worst of the starts, with the load average. Not a test: it prints figures.
//   VORN_BENCH_DOCUMENTS=n scan_bench [starts]   (n documents, a tenth as many parties and
//   products; 100000 is the 370 MB shop)
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "areas/all_areas.hpp"
#include "areas/products/product_scan.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/collation.hpp"
#include "data/kept_table.hpp"
#include "data/open_database.hpp"
#include "data/worker.hpp"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A code no product, product code or serial number of the shop has: a 13-digit barcode of
// the in-store range (not 0-led, so no other form is tried).
std::string missingCode(int n) { return "29900000" + std::to_string(10000 + n); }

struct Start {
  double first = 0;
  std::vector<double> later;
};

// `warm`: with the areas' warm hooks; without them, as before they were there.
Start oneStart(const std::filesystem::path& file, int pageMs, int start, bool warm) {
  auto calls = std::make_shared<vorn::data::HostCalls>();
  auto serving = calls->serve("mirror.list", [](json, vorn::data::HostReply reply) {
    reply.resolve(json::array());
  });
  std::mutex mutex;
  std::condition_variable arrived;
  bool open = false;
  std::map<int, Clock::time_point> answered;
  vorn::data::WorkerOptions options;
  options.databasePath = file;
  options.areas = vorn::areas::allAreas();
  if (!warm) {
    for (vorn::data::Area& area : options.areas) area.warm = nullptr;
  }
  options.hostCalls = calls;
  options.log = [](std::string_view line) { std::fprintf(stderr, "  worker: %.*s\n", int(line.size()), line.data()); };
  options.sink = [&](json message) {
    auto at = Clock::now();
    std::lock_guard lock(mutex);
    if (message["kind"] == "state" && message["state"]["phase"] == "open") open = true;
    if (message["kind"] == "reply") {
      if (message["ok"] != true || message["value"]["kind"] != "unknown") {
        std::fprintf(stderr, "unexpected answer %s\n", message.dump().c_str());
      }
      answered[message["id"].get<int>()] = at;
    }
    arrived.notify_all();
  };
  vorn::data::Worker worker(std::move(options));
  worker.post({{"kind", "start"}});
  {
    std::unique_lock lock(mutex);
    arrived.wait(lock, [&] { return open; });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(pageMs));
  auto scan = [&](int id, const std::string& code) {
    auto began = Clock::now();
    worker.post({{"kind", "query"}, {"id", id}, {"name", "productScan"}, {"args", {{"code", code}}}});
    std::unique_lock lock(mutex);
    arrived.wait(lock, [&] { return answered.count(id) != 0; });
    return std::chrono::duration<double, std::milli>(answered[id] - began).count();
  };
  Start figures;
  figures.first = scan(1, missingCode(start * 100));
  for (int i = 1; i <= 20; ++i) figures.later.push_back(scan(1 + i, missingCode(start * 100 + i)));
  worker.shutdown();
  return figures;
}

// A connection opened as the worker opens one, without the full check.
std::unique_ptr<vorn::data::Database> reopenAsWorker(const std::filesystem::path& file) {
  auto db = vorn::data::DatabasePool(file).open();
  vorn::data::safePragmas(*db);
  vorn::data::registerNameRules(db->raw());
  for (const vorn::data::Area& area : vorn::areas::allAreas()) {
    if (area.onAttach) area.onAttach(*db);
  }
  vorn::data::fillKeptTables(*db);
  return db;
}

double medianOf(std::vector<double> list) {
  std::sort(list.begin(), list.end());
  return list[list.size() / 2];
}

std::string show(std::vector<double> list) {
  std::sort(list.begin(), list.end());
  char text[64];
  std::snprintf(text, sizeof text, "median %.1f ms, worst %.1f ms (", list[list.size() / 2], list.back());
  std::string out = text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::snprintf(text, sizeof text, "%s%.1f", i ? ", " : "", list[i]);
    out += text;
  }
  return out + ")";
}

double loadAverage() {
  double load[1] = {0};
  getloadavg(load, 1);
  return load[0];
}

}  // namespace

int main(int argc, char** argv) {
  const int starts = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 7;
  const char* page = std::getenv("VORN_BENCH_PAGE_MS");
  const int pageMs = page && *page ? std::atoi(page) : 500;
  const vorn::bench::ShopFacts shop = vorn::bench::ensureShop(vorn::bench::shopSizeAsked());
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vorn-scan-bench-" + std::to_string(::getpid()));
  std::filesystem::path file = vorn::bench::workingCopy(shop, folder);
  // The reference reads a copy of its own, so that it never touches the file the worker
  // closed cleanly.
  std::filesystem::path referenceFile = vorn::bench::workingCopy(shop, folder / "reference");
  std::printf("shop: %s, %.0f MB; the page's load: %d ms\n", shop.file.c_str(),
              static_cast<double>(shop.bytes) / 1e6, pageMs);
  // The copy's first start checks it in full and closes it cleanly: later starts are the
  // everyday ones.
  oneStart(file, 0, 0, true);
  std::vector<double> first, later, cold, coldLater, fresh, loads;
  for (int i = 1; i <= starts; ++i) {
    loads.push_back(loadAverage());
    Start warmed = oneStart(file, pageMs, 2 * i, true);
    first.push_back(warmed.first);
    later.push_back(medianOf(warmed.later));
    Start unwarmed = oneStart(file, pageMs, 2 * i + 1, false);
    cold.push_back(unwarmed.first);
    coldLater.push_back(medianOf(unwarmed.later));
    // The reference: the same look-up on a connection just opened.
    auto db = reopenAsWorker(referenceFile);
    auto began = Clock::now();
    vorn::areas::products::lookupCode(*db, shop.orgId, missingCode(i * 100 + 50));
    fresh.push_back(msSince(began));
  }
  std::printf("warmed while the page loads:\n");
  std::printf("  first scan after a start:               %s\n", show(first).c_str());
  std::printf("  later scans (median of 20 each start):  %s\n", show(later).c_str());
  std::printf("without the warm hooks:\n");
  std::printf("  first scan after a start:               %s\n", show(cold).c_str());
  std::printf("  later scans (median of 20 each start):  %s\n", show(coldLater).c_str());
  std::printf("reference, the look-up on a fresh connection: %s\n", show(fresh).c_str());
  std::string load;
  for (double l : loads) load += (load.empty() ? "" : ", ") + std::to_string(l).substr(0, 5);
  std::printf("load average (1 min) at each start: %s\n", load.c_str());
  std::filesystem::remove_all(folder);
  return 0;
}
