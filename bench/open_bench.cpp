// The worker's opening road, from `start` to the `open` phase with every area's attach work,
// on a working copy of the kept benchmark shop (bench_shop.hpp): after a clean close (the
// bounded check; the full check then runs beside the shop) and after a close that left no
// clean-close marker, as a crash does (the full check first). Beside them in the same
// sitting: a new shop's first start, and SQLite's integrity check of the same file read
// straight, the reference for what a full check costs. After each clean close the till's
// first sale is sent the moment the shop is open (a 10-line cart of stocked products, paid),
// beside the sales that follow it on the same worker. Median and worst of the rounds, with
// the load average. Not a test: it prints figures.
//
// Before those rounds, while the kept tables fill (after this build's first start of a copy
// whose tables were stamped otherwise, or with VORN_BENCH_SPOIL=1, which spoils every kept
// table's stamp of the copy first): starts of VORN_BENCH_FILL_SLICE seconds each (default
// 60), each closed cleanly while a fill may still be under way, until none is left, with per
// start the time to `open`, its first sale and the waits of a trivial query sent every 20 ms
// meanwhile, whose worst is the longest the queue was held by a fill step.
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
#include <ctime>
#include <functional>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "areas/all_areas.hpp"
#include "bench_shop.hpp"
#include "data/clean_close.hpp"
#include "data/full_check.hpp"
#include "data/host_calls.hpp"
#include "data/schema_catalogue.hpp"
#include "data/worker.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sends one operation to a started worker and waits for its reply; answers the milliseconds
// from the message to the reply.
using Ask = std::function<double(const char* kind, const std::string& name, nlohmann::json args)>;

// Starts a worker on `file`, waits for `open`, runs `then` (when given) the moment the shop is
// open, and closes it the way the host does; answers the milliseconds from `start` to `open`.
double startToOpen(const std::filesystem::path& file, const std::function<void(const Ask&)>& then = nullptr) {
  std::mutex mutex;
  std::condition_variable arrived;
  bool open = false;
  nlohmann::json reply;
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
    if (message["kind"] == "reply") reply = std::move(message);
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
  if (then) {
    std::int64_t nextId = 0;
    then([&](const char* kind, const std::string& name, nlohmann::json args) {
      const std::int64_t id = ++nextId;
      auto sent = Clock::now();
      worker.post({{"kind", kind}, {"id", id}, {"name", name}, {"args", std::move(args)}});
      std::unique_lock lock(mutex);
      arrived.wait(lock, [&] { return reply.is_object() && reply["id"] == id; });
      const double took = msSince(sent);
      if (reply["ok"] != true) {
        std::fprintf(stderr, "%s failed: %s\n", name.c_str(), reply.dump().c_str());
        std::exit(1);
      }
      return took;
    });
  }
  worker.shutdown();
  return ms;
}

// The kept tables whose fill is under way in the closed file.
std::vector<std::string> stillFilling(const std::filesystem::path& file) {
  std::vector<std::string> names;
  sqlite3* db = nullptr;
  sqlite3_open_v2(vorn::data::immutableUri(file).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name FROM kept_fill ORDER BY rowid", -1, &statement, nullptr) == SQLITE_OK) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return names;
}

// Spoils the stamp of every kept table of the file, as a rule raised by an update would.
void spoilKeptStamps(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  std::vector<std::string> metas;
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '%_meta'", -1,
                     &statement, nullptr);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    if (vorn::data::isAttachedObject(name)) metas.push_back(std::move(name));
  }
  sqlite3_finalize(statement);
  for (const std::string& meta : metas) {
    sqlite3_exec(db, ("UPDATE \"" + meta + "\" SET stamp = x'00'").c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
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
  if (list.empty()) return "not run";
  std::sort(list.begin(), list.end());
  std::string text = "median " + std::to_string(static_cast<long>(list[list.size() / 2])) +
                     " ms, worst " + std::to_string(static_cast<long>(list.back())) + " ms (";
  for (std::size_t i = 0; i < list.size(); ++i) {
    text += (i ? ", " : "") + std::to_string(static_cast<long>(list[i]));
  }
  return text + ")";
}

std::string medianWorst(std::vector<double> list) {
  if (list.empty()) return "none";
  std::sort(list.begin(), list.end());
  char text[80];
  std::snprintf(text, sizeof text, "median %.1f ms, worst %.1f ms", list[list.size() / 2], list.back());
  return text;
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
  // VORN_BENCH_KEEP=<folder>: the working copy is kept there and used again by the next run,
  // which then skips the copy's first start (its full check takes minutes on the default shop).
  const char* keep = std::getenv("VORN_BENCH_KEEP");
  std::filesystem::path folder =
      keep ? std::filesystem::path(keep)
           : std::filesystem::temp_directory_path() / ("vorn-open-bench-" + std::to_string(::getpid()));
  const bool kept = keep && std::filesystem::exists(folder / "vorn.db");
  std::filesystem::path file = kept ? folder / "vorn.db" : vorn::bench::workingCopy(shop, folder);
  std::printf("shop: %s, %.0f MB\n", shop.file.c_str(), static_cast<double>(shop.bytes) / 1e6);
  // The till's cart: one each of the ten products with the most stock, sold today.
  nlohmann::json lines = nlohmann::json::array();
  {
    // Read as `immutable`: no lock and no log beside the file, which would cost the next
    // start its clean close.
    sqlite3* db = nullptr;
    sqlite3_open_v2(vorn::data::immutableUri(file).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT product_id FROM stock_movement WHERE voided_at IS NULL "
                       "GROUP BY product_id ORDER BY sum(qty) DESC LIMIT 10",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const std::string product = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      lines.push_back({{"productId", product}, {"description", product}, {"qty", 1000}, {"rate", 1000}, {"taxIds", nlohmann::json::array()}});
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  const std::int64_t total = 1000 * static_cast<std::int64_t>(lines.size());
  char today[11];
  const std::time_t now = std::time(nullptr);
  std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
  const nlohmann::json sale = {{"draft", {{"type", "invoice"}, {"discountLevel", "overall"}, {"shipping", 0}, {"lines", lines}}},
                               {"paid", true},
                               {"total", total},
                               {"partyId", vorn::bench::clientId(4)},
                               {"issueDate", today},
                               {"tendered", total}};
  std::vector<double> firstSale, laterSales;
  const auto sell = [&](const Ask& ask) {
    firstSale.push_back(ask("command", "posCheckout", sale));
    for (int i = 0; i < 5; ++i) laterSales.push_back(ask("command", "posCheckout", sale));
  };
  // The copy's first start does the attach work a kept shop may lack, and closes cleanly.
  if (!kept) std::printf("first start of the copy: %.0f ms\n", startToOpen(file));
  if (const char* spoil = std::getenv("VORN_BENCH_SPOIL"); spoil && *spoil == '1') spoilKeptStamps(file);
  const char* sliceAsked = std::getenv("VORN_BENCH_FILL_SLICE");
  const int slice = sliceAsked && *sliceAsked ? std::atoi(sliceAsked) : 60;
  for (int start = 1; !stillFilling(file).empty(); ++start) {
    std::string left;
    for (const std::string& name : stillFilling(file)) left += (left.empty() ? "" : " ") + name;
    const double load = loadAverage();
    double sold = 0;
    std::vector<double> waits;
    const double opened = startToOpen(file, [&](const Ask& ask) {
      sold = ask("command", "posCheckout", sale);
      const auto until = Clock::now() + std::chrono::seconds(slice);
      while (Clock::now() < until) {
        waits.push_back(ask("query", "appSettings", nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    std::printf("filling, start %d (load %.2f; left: %s): open %.0f ms, first posCheckout %.0f ms, "
                "a query's wait over %zu: %s\n",
                start, load, left.c_str(), opened, sold, waits.size(), medianWorst(waits).c_str());
    std::fflush(stdout);
  }
  std::vector<double> clean, unclean, fresh, raw, loads;
  for (int i = 0; i < rounds; ++i) {
    loads.push_back(loadAverage());
    clean.push_back(startToOpen(file, sell));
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
  std::printf("first posCheckout after a clean start: %s\n", show(firstSale).c_str());
  std::printf("  reference, the next five on the same worker: %s\n", show(laterSales).c_str());
  std::printf("reference, PRAGMA integrity_check read straight: %s\n", show(raw).c_str());
  std::string load;
  for (double l : loads) load += (load.empty() ? "" : ", ") + std::to_string(l).substr(0, 5);
  std::printf("load average (1 min) at each round: %s\n", load.c_str());
  for (int i = 0; i < rounds; ++i) std::filesystem::remove_all(folder / ("new-" + std::to_string(i)));
  if (!keep) std::filesystem::remove_all(folder);
  return 0;
}
