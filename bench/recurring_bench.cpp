// Queueing the recurring invoices of a benchmark shop: 1,000 weekly templates begun ten years
// ago queued from nothing by recurringQueueDue in a running worker, then queued again (which
// adds nothing), each beside one plain SQL statement that adds the same runs. While the
// queueing runs, a trivial query is asked over and over as a page would, and its waits in
// the worker's queue (worst, median, how many over 50 ms) are printed.
//
//   recurring_bench [templates]
//
// The shop is the one bench_shop.hpp builds at the size VORN_BENCH_DOCUMENTS asks.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/ids.hpp"
#include "data/kept_table.hpp"
#include "data/open_database.hpp"

namespace vorn {
namespace {

using nlohmann::json;

// A worker in process whose requests may overlap: each reply is kept by its id.
class Driver {
 public:
  explicit Driver(data::WorkerOptions options) {
    options.log = [](std::string_view) {};
    options.sink = [this](json message) {
      std::lock_guard lock(mutex_);
      if (message["kind"] == "state") open_ = message["state"]["phase"] == "open";
      // The id is read before the move: an assignment's right side is evaluated first.
      if (message["kind"] == "reply") {
        const std::int64_t id = message["id"].get<std::int64_t>();
        replies_[id] = std::move(message);
      }
      arrived_.notify_all();
    };
    worker_ = std::make_unique<data::Worker>(std::move(options));
    worker_->post({{"kind", "start"}});
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return open_; });
  }
  std::int64_t send(const char* kind, const std::string& name, json args) {
    const std::int64_t id = ++next_;
    worker_->post({{"kind", kind}, {"id", id}, {"name", name}, {"args", std::move(args)}});
    return id;
  }
  bool answered(std::int64_t id) {
    std::lock_guard lock(mutex_);
    return replies_.contains(id);
  }
  json wait(std::int64_t id) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return replies_.contains(id); });
    json reply = replies_[id];
    if (reply["ok"] != true) throw std::runtime_error(reply.dump());
    return reply["value"];
  }

 private:
  std::unique_ptr<data::Worker> worker_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool open_ = false;
  std::map<std::int64_t, json> replies_;
  std::int64_t next_ = 0;
};

std::string loadAverage() {
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  char out[64];
  std::snprintf(out, sizeof out, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return out;
}

std::string isoDay(std::time_t at) {
  std::tm local{};
  localtime_r(&at, &local);
  char out[16];
  std::strftime(out, sizeof out, "%Y-%m-%d", &local);
  return out;
}

struct Timed {
  double ms = 0;
  std::int64_t added = 0;
  std::vector<double> waits;
  std::vector<double> askedAt;  // when each wait began, in ms from the queueing's start
};

// A working copy opened with the worker's pragmas for plain writes, without the whole-file
// check of a worker's open: on the benchmark shop that check takes minutes at each open, and
// the copy is a byte copy of the generated shop the bench has just made.
std::unique_ptr<data::Database> openForWrites(const std::filesystem::path& file) {
  std::unique_ptr<data::Database> db = data::DatabasePool(file).open();
  data::safePragmas(*db);
  return db;
}

// recurringQueueDue through the worker, with the trivial query asked beside it.
Timed queueInWorker(const std::filesystem::path& file) {
  data::WorkerOptions options;
  options.databasePath = file;
  options.areas = areas::allAreas();
  options.areas.push_back(vorn::bench::probeArea("recurringBench"));
  Driver worker(std::move(options));
  // What every open starts (the kept tables filled in steps, the warm-up) is let finish
  // first: the figure is the queueing's own, and the waits are those it causes.
  while (!worker.wait(worker.send("query", "keptFilling", json::object())).empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  worker.wait(worker.send("query", "ping", json::object()));
  Timed out;
  const auto started = bench::Clock::now();
  const std::int64_t queueing = worker.send("command", "recurringQueueDue", json::object());
  while (!worker.answered(queueing)) {
    const auto asked = bench::Clock::now();
    worker.wait(worker.send("query", "ping", json::object()));
    out.waits.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - asked).count());
    out.askedAt.push_back(std::chrono::duration<double, std::milli>(asked - started).count());
  }
  out.added = worker.wait(queueing)["added"].get<std::int64_t>();
  out.ms = std::chrono::duration<double, std::milli>(bench::Clock::now() - started).count();
  return out;
}

// The same runs added by one statement: every weekly date from each template's start up to
// today, skipping the dates that already have one.
Timed queuePlain(const std::filesystem::path& file, const std::string& today) {
  auto db = openForWrites(file);
  Timed out;
  out.ms = bench::timeOnce([&] {
             db->transaction([&] {
               out.added = db->run("WITH RECURSIVE d(tid, day) AS ("
                                   "  SELECT id, date(start_date, 'weekday ' || day) FROM recurring_invoice "
                                   "  WHERE status = 'active' AND unit = 'week' "
                                   "  UNION ALL SELECT tid, date(day, '+7 days') FROM d WHERE date(day, '+7 days') <= ?1) "
                                   "INSERT INTO recurring_run (id, recurring_id, due_date, status, created_at) "
                                   "SELECT lower(hex(randomblob(16))), tid, day, 'queued', 0 FROM d WHERE day <= ?1 "
                                   "ON CONFLICT (recurring_id, due_date) DO NOTHING",
                                   today)
                               .changes;
             });
           }).wall;
  return out;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void report(const char* what, const Timed& worker, const Timed& plain) {
  std::printf("%-34s worker %9.1f ms (%7lld added)   plain SQL %9.1f ms (%7lld added)   x%.2f\n", what, worker.ms,
              static_cast<long long>(worker.added), plain.ms, static_cast<long long>(plain.added),
              plain.ms > 0 ? worker.ms / plain.ms : 0.0);
  std::printf("%-34s trivial query asked %zu times: worst %.2f ms, median %.3f ms, over 50 ms %lld (load %s)\n", "",
              worker.waits.size(), percentile(worker.waits, 1.0), percentile(worker.waits, 0.5),
              static_cast<long long>(
                  std::count_if(worker.waits.begin(), worker.waits.end(), [](double ms) { return ms > 50; })),
              loadAverage().c_str());
  // Where the long waits fell: in the steps, or at the end, where the command's reply and
  // what follows every command come.
  for (std::size_t i = 0; i < worker.waits.size(); ++i) {
    if (worker.waits[i] > 20) {
      std::printf("%-34s   a wait of %.1f ms asked at %.1f ms of %.1f\n", "", worker.waits[i], worker.askedAt[i],
                  worker.ms);
    }
  }
  std::fflush(stdout);
}

}  // namespace
}  // namespace vorn

int main(int argc, char** argv) {
  using namespace vorn;
  const int templates = argc > 1 ? std::atoi(argv[1]) : 1000;
  const bench::ShopFacts shop = bench::ensureShop(bench::shopSizeAsked());
  std::printf("shop file: %s, %.1f MB; %d weekly templates begun ten years ago\n", shop.file.c_str(),
              static_cast<double>(shop.bytes) / 1e6, templates);
  const std::time_t now = std::time(nullptr);
  const std::string today = isoDay(now);
  const std::string start = std::to_string(std::stoi(today.substr(0, 4)) - 10) + today.substr(4);

  const auto folder = std::filesystem::temp_directory_path() / "vorn-recurring-bench";
  const auto workerFile = bench::workingCopy(shop, folder / "worker");
  const auto plainFile = bench::workingCopy(shop, folder / "plain");
  for (const auto& file : {workerFile, plainFile}) {
    auto db = openForWrites(file);
    db->transaction([&] {
      const std::string template_ = json{{"partyId", bench::clientId(1)},
                                         {"discountLevel", "overall"},
                                         {"lines", json::array({{{"productId", bench::productId(1)},
                                                                 {"description", "Service"},
                                                                 {"qty", 1000},
                                                                 {"rate", 150000},
                                                                 {"taxIds", json::array()}}})}}
                                        .dump();
      for (int i = 0; i < templates; ++i) {
        db->run("INSERT INTO recurring_invoice (id, org_id, party_id, template, unit, day, start_date, end_kind, "
                "end_date, status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'week', ?5, ?6, 'date', ?7, "
                "'active', ?8, ?8)",
                data::newId(), shop.orgId, bench::clientId(1 + i % 50), template_, i % 7, start, "2999-12-31",
                static_cast<std::int64_t>(i));
      }
    });
  }
  const Timed first = queueInWorker(workerFile);
  const Timed firstPlain = queuePlain(plainFile, today);
  report("first queueing", first, firstPlain);
  const Timed again = queueInWorker(workerFile);
  const Timed againPlain = queuePlain(plainFile, today);
  report("queued again (adds nothing)", again, againPlain);
  std::filesystem::remove_all(folder);
  return 0;
}
