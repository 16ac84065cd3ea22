// What the worker benchmarks share: an operation context over a database with a clock of
// its own, timing with the process's CPU time beside the wall time, the median of runs, one
// printed line per figure beside its reference, opening a copy as the worker does, and a
// worker in process driven by messages as a page drives it.
#pragma once

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "areas/all_areas.hpp"
#include "bench_shop.hpp"
#include "data/kept_table.hpp"
#include "data/collation.hpp"
#include "data/database.hpp"
#include "data/open_database.hpp"
#include "data/operation_context.hpp"
#include "data/worker.hpp"

namespace vorn::bench {

// Reads every column of the current row out, as the operation's answer takes them.
inline std::size_t readColumns(sqlite3_stmt* statement) {
  std::size_t bytes = 0;
  for (int i = 0, n = sqlite3_column_count(statement); i < n; ++i) {
    switch (sqlite3_column_type(statement, i)) {
      case SQLITE_INTEGER:
        bytes += static_cast<std::size_t>(sqlite3_column_int64(statement, i) & 1);
        break;
      case SQLITE_TEXT: {
        const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(statement, i)),
                               static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
        bytes += text.size();
        break;
      }
      default:
        break;
    }
  }
  return bytes;
}


using Clock = std::chrono::steady_clock;

class BenchContext : public data::OperationContext {
 public:
  BenchContext(data::Database& db, std::string orgId) : db_(db), orgId_(std::move(orgId)) {}
  data::Database& db() override { return db_; }
  const std::string& orgId() const override { return orgId_; }
  std::int64_t now() const override { return ++now_; }
  void changed(const std::vector<std::string>&) override {}
  boost::asio::awaitable<nlohmann::json> hostCall(std::string, nlohmann::json) override {
    throw std::logic_error("no host");
  }
  std::function<void()> onEvent(std::string, data::EventListener) override { return [] {}; }
  std::vector<std::uint8_t> exportBytes() override { return {}; }
  boost::asio::awaitable<nlohmann::json> mirrorNow(bool) override {
    throw std::logic_error("no mirror");
  }
  void replaceDatabase(std::span<const std::uint8_t>) override {}
  std::optional<std::int64_t> recoveredFrom() const override { return std::nullopt; }

 private:
  data::Database& db_;
  std::string orgId_;
  mutable std::int64_t now_ = 1'800'000'000'000;
};

inline double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Sample {
  double wall;
  double cpu;
};

inline Sample timeOnce(const std::function<void()>& work) {
  const auto start = Clock::now();
  const double cpu = cpuMs();
  work();
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
          cpuMs() - cpu};
}

// The median (by wall time) of `runs` timings.
inline Sample median(int runs, const std::function<void()>& work) {
  std::vector<Sample> samples;
  for (int i = 0; i < runs; ++i) samples.push_back(timeOnce(work));
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.wall < b.wall; });
  return samples[samples.size() / 2];
}

inline void print(const char* what, Sample measured, Sample reference) {
  std::printf("%-58s %10.3f ms (cpu %9.3f)   reference %10.3f ms (cpu %9.3f)\n", what,
              measured.wall, measured.cpu, reference.wall, reference.cpu);
  std::fflush(stdout);
}

// Opens the working copy as the worker does at a start.
inline std::unique_ptr<data::Database> openAsWorker(const std::filesystem::path& file) {
  data::DatabasePool pool(file);
  auto db = data::tryOpenForUse(pool, [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  });
  if (!db) throw std::runtime_error("the shop did not open");
  data::registerNameRules(db->raw());
  for (const data::Area& area : areas::allAreas()) {
    if (area.onAttach) area.onAttach(*db);
  }
  data::fillKeptTables(*db);
  return db;
}


// A worker in process on the options given (its database and areas), started and waited
// for until its data is open, then asked one request at a time as a page asks it; a
// refused request throws with the reply.
class WorkerDriver {
 public:
  explicit WorkerDriver(data::WorkerOptions options) {
    options.log = [](std::string_view) {};
    options.sink = [this](nlohmann::json message) {
      std::lock_guard lock(mutex_);
      if (message["kind"] == "state") open_ = message["state"]["phase"] == "open";
      if (message["kind"] == "reply") last_ = std::move(message);
      arrived_.notify_all();
    };
    worker_ = std::make_unique<data::Worker>(std::move(options));
    worker_->post({{"kind", "start"}});
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return open_; });
  }

  nlohmann::json command(const std::string& name, nlohmann::json args) {
    return ask("command", name, std::move(args));
  }
  nlohmann::json query(const std::string& name, nlohmann::json args) {
    return ask("query", name, std::move(args));
  }

 private:
  nlohmann::json ask(const char* kind, const std::string& name, nlohmann::json args) {
    const std::int64_t id = ++nextId_;
    worker_->post({{"kind", kind}, {"id", id}, {"name", name}, {"args", std::move(args)}});
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return last_.is_object() && last_["id"] == id; });
    if (last_["ok"] != true) throw std::runtime_error(last_.dump());
    return std::move(last_["value"]);  // the reply is done with: no copy of a long answer
  }

  std::unique_ptr<data::Worker> worker_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool open_ = false;
  nlohmann::json last_;
  std::int64_t nextId_ = 0;
};

// An area of two queries a benchmark adds to its worker: "ping", one trivial query whose wait
// shows how long the queue is held, and "keptFilling", the kept tables still filling (the
// worker takes the fill steps between its operations).
inline data::Area probeArea(std::string name) {
  using nlohmann::json;
  return data::Area{std::move(name),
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

// A working copy of the benchmark shop (of the size asked) with a worker open on it and its
// kept tables whole, so that nothing is timed while they fill. `first` is asked of the worker
// as soon as it runs, before the wait. The raw reference reads the file once the worker has
// closed it (the worker holds it alone).
struct ShopCopy {
  std::filesystem::path folder;
  std::filesystem::path file;
  std::string orgId;
  std::unique_ptr<WorkerDriver> driver;
  sqlite3* raw = nullptr;
  double startSeconds = 0;  // the first start of the copy, kept tables filled

  explicit ShopCopy(const std::string& name, const std::function<void(WorkerDriver&)>& first = {})
      : folder(std::filesystem::temp_directory_path() / ("vorn-" + name + "-" + std::to_string(::getpid()))) {
    static const ShopFacts shop = ensureShop(shopSizeAsked());
    orgId = shop.orgId;
    file = workingCopy(shop, folder);
    data::WorkerOptions options;
    options.databasePath = file;
    options.areas = areas::allAreas();
    options.areas.push_back(probeArea("benchProbe"));
    const auto started = std::chrono::steady_clock::now();
    driver = std::make_unique<WorkerDriver>(std::move(options));
    if (first) first(*driver);
    while (!driver->query("keptFilling", nlohmann::json::object()).empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    startSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  sqlite3* rawDb() {
    if (raw == nullptr) {
      driver.reset();
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
      data::registerNameRules(raw);
    }
    return raw;
  }
  ~ShopCopy() {
    sqlite3_close(raw);
    driver.reset();
    std::filesystem::remove_all(folder);
  }
  ShopCopy(const ShopCopy&) = delete;
  ShopCopy& operator=(const ShopCopy&) = delete;
};

// Runs `work` inside a transaction that is then rolled back.
inline void rolledBack(data::Database& db, const std::function<void()>& work) {
  db.exec("BEGIN IMMEDIATE");
  try {
    work();
  } catch (...) {
    db.exec("ROLLBACK");
    throw;
  }
  db.exec("ROLLBACK");
}

// Per statement text: how many times it ran and its time in all, in ns.
using StatementProfile = std::map<std::string, std::pair<int, std::int64_t>>;

inline int onProfile(unsigned kind, void* context, void* statement, void* elapsed) {
  if (kind != SQLITE_TRACE_PROFILE) return 0;
  auto& profile = *static_cast<StatementProfile*>(context);
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  auto& [count, ns] = profile[sql ? sql : "?"];
  ++count;
  ns += *static_cast<sqlite3_int64*>(elapsed);
  return 0;
}

// Whether VORN_BENCH_PROFILE asks for statement profiles ("all" for every statement text).
inline bool profiling() {
  const char* asked = std::getenv("VORN_BENCH_PROFILE");
  return asked && *asked && *asked != '0';
}

// With VORN_BENCH_PROFILE set, one run of `work` with every statement it steps counted and
// timed, the costliest first.
inline void profile(data::Database& db, const char* what, const std::function<void()>& work) {
  if (!profiling()) return;
  StatementProfile statements;
  sqlite3_trace_v2(db.raw(), SQLITE_TRACE_PROFILE, &onProfile, &statements);
  const Sample sample = timeOnce(work);
  sqlite3_trace_v2(db.raw(), 0, nullptr, nullptr);
  std::vector<std::pair<std::string, std::pair<int, std::int64_t>>> sorted(statements.begin(), statements.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
  int total = 0;
  for (const auto& entry : sorted) total += entry.second.first;
  std::printf("-- %s: %.3f ms, %d statements, %zu texts\n", what, sample.wall, total, sorted.size());
  const bool everything = std::string(std::getenv("VORN_BENCH_PROFILE")) == "all";
  for (std::size_t i = 0; i < sorted.size() && (everything || i < 12); ++i) {
    std::printf("   %5d x %8.3f ms  %.200s\n", sorted[i].second.first, static_cast<double>(sorted[i].second.second) / 1e6,
                sorted[i].first.c_str());
  }
}

}  // namespace vorn::bench
