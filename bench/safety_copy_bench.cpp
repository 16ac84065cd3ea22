// The safety copy of a 100 MB shop database through the real data worker and the host's
// real mirror store (its worker paths, on a real folder under $TMPDIR): how long a forced
// copy takes from the command to its answer, and how long the operations meanwhile wait:
// trivial queries are asked one after another while it runs, and the longest wait is the
// figure. Beside it, on the same file, the raw reference: SQLite's online backup in steps
// of 64 pages. Not a test: it prints figures. Run: build-bench/bench/safety_copy_bench
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "areas/all_areas.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/safety_copy.hpp"
#include "data/worker.hpp"
#include "mirror/mirror_commands.hpp"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A shop file of about `size` bytes: the newest schema, then products with long
// descriptions of random text (so the pages do not compress away anywhere).
void makeShop(const std::filesystem::path& path, std::size_t size) {
  auto db = vorn::data::DatabasePool(path).open();
  vorn::data::safePragmas(*db);
  vorn::data::runMigrations(db->raw());
  std::mt19937_64 random(11);
  std::string text(4000, ' ');
  std::string org = "bench-org";
  db->run("INSERT INTO organization (id, name, created_at, updated_at) VALUES (?1, 'Bench shop', 1, 1)", org);
  std::size_t rows = size / 4200;
  db->transaction([&] {
    for (std::size_t i = 0; i < rows; ++i) {
      for (char& c : text) c = static_cast<char>('a' + random() % 26);
      db->run(
          "INSERT INTO product (id, org_id, name, unit, description, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, 'pcs', ?4, 1, 1)",
          "p" + std::to_string(i), org, "Product " + std::to_string(i), text);
    }
  });
  db->pragma("wal_checkpoint(TRUNCATE)");
}

class Bench {
 public:
  explicit Bench(const std::filesystem::path& dbPath) {
    calls_ = std::make_shared<vorn::data::HostCalls>();
    served_ = vorn::host::serveMirrorPaths(*calls_, [](std::function<void()> job) {
      std::thread(std::move(job)).detach();
    });
    vorn::data::WorkerOptions options;
    options.databasePath = dbPath;
    options.areas = vorn::areas::allAreas();
    options.hostCalls = calls_;
    options.log = [](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); };
    options.sink = [this](json message) {
      std::lock_guard lock(mutex_);
      if (message.value("kind", "") == "state" && message["state"]["phase"] == "open") opened_.set_value();
      if (message.value("kind", "") != "reply") return;
      auto found = waiting_.find(message["id"].get<int>());
      if (found == waiting_.end()) return;
      found->second.set_value(Clock::now());
      waiting_.erase(found);
    };
    worker_ = std::make_unique<vorn::data::Worker>(std::move(options));
    auto open = opened_.get_future();
    worker_->post({{"kind", "start"}});
    open.wait();
  }
  ~Bench() { worker_.reset(); }

  std::future<Clock::time_point> send(const std::string& kind, const std::string& name, json args) {
    std::future<Clock::time_point> answered;
    int id;
    {
      std::lock_guard lock(mutex_);
      id = next_++;
      answered = waiting_[id].get_future();
    }
    worker_->post({{"kind", kind}, {"id", id}, {"name", name}, {"args", std::move(args)}});
    return answered;
  }

 private:
  std::shared_ptr<vorn::data::HostCalls> calls_;
  std::vector<vorn::data::HostCalls::Serving> served_;
  std::mutex mutex_;
  std::promise<void> opened_;
  std::map<int, std::promise<Clock::time_point>> waiting_;
  int next_ = 1;
  std::unique_ptr<vorn::data::Worker> worker_;
};

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-safety-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path home = pattern;
  ::setenv("VORN_POS_HOME", home.c_str(), 1);
  const std::filesystem::path dbPath = home / "db" / "vorn.db";
  makeShop(dbPath, std::size_t{100} << 20);
  std::printf("database file: %.1f MB\n", std::filesystem::file_size(dbPath) / 1048576.0);
  {
    Bench bench(dbPath);
    // A trivial query alone, for comparison.
    std::vector<double> alone;
    for (int i = 0; i < 20; ++i) {
      auto start = Clock::now();
      alone.push_back(ms(bench.send("query", "openState", json::object()).get() - start));
    }
    std::sort(alone.begin(), alone.end());
    std::printf("trivial query alone: median %.3f ms\n", alone[alone.size() / 2]);

    // Trivial queries one after another while a forced copy runs: the longest a cashier's
    // operation waits behind the copy.
    const int rounds = 5;
    std::vector<double> copies;
    std::vector<double> longest;
    for (int i = 0; i < rounds; ++i) {
      auto start = Clock::now();
      auto copy = bench.send("command", "mirrorNow", {{"force", true}});
      double worst = 0;
      int asked = 0;
      while (copy.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        auto queryStart = Clock::now();
        worst = std::max(worst, ms(bench.send("query", "openState", json::object()).get() - queryStart));
        ++asked;
      }
      auto copied = copy.get();
      copies.push_back(ms(copied - start));
      longest.push_back(worst);
      std::printf("round %d: forced safety copy %.1f ms; %d trivial queries meanwhile, the longest waited %.1f ms\n",
                  i + 1, ms(copied - start), asked, worst);
    }
    std::sort(copies.begin(), copies.end());
    std::sort(longest.begin(), longest.end());
    std::printf("median: forced copy %.1f ms; longest wait of a trivial query %.1f ms\n", copies[rounds / 2],
                longest[rounds / 2]);
  }

  // The raw reference, on the same file: SQLite's online backup of 64 pages a step into
  // memory on one connection, and what a whole export and its digest cost at once (what a
  // copy taken in one piece holds the queue for, before the host writes it).
  {
    auto db = vorn::data::DatabasePool(dbPath).open();
    vorn::data::safePragmas(*db);
    std::vector<double> steps;
    auto whole = Clock::now();
    sqlite3* memory = nullptr;
    sqlite3_open(":memory:", &memory);
    sqlite3_backup* backup = sqlite3_backup_init(memory, "main", db->raw(), "main");
    for (int rc = SQLITE_OK; rc != SQLITE_DONE;) {
      auto stepStart = Clock::now();
      rc = sqlite3_backup_step(backup, 64);
      steps.push_back(ms(Clock::now() - stepStart));
      if (rc != SQLITE_OK && rc != SQLITE_DONE) break;
    }
    sqlite3_backup_finish(backup);
    sqlite3_close(memory);
    double total = ms(Clock::now() - whole);
    double sum = 0;
    for (double step : steps) sum += step;
    std::printf("reference: backup of 64 pages a step into memory: %zu steps, %.2f ms a step, the longest %.2f ms, %.0f ms in all\n",
                steps.size(), sum / steps.size(), *std::max_element(steps.begin(), steps.end()), total);
    auto exportStart = Clock::now();
    vorn::data::Bytes image = vorn::data::exportDatabaseBytes(*db);
    double exported = ms(Clock::now() - exportStart);
    auto hashStart = Clock::now();
    std::string digest = vorn::data::sha256Hex(image);
    std::printf("reference: the whole image at once: export %.0f ms, SHA-256 %.0f ms (%s...)\n", exported,
                ms(Clock::now() - hashStart), digest.substr(0, 8).c_str());
  }
  std::filesystem::remove_all(home);
  return 0;
}
