// A backup of a 100 MB shop through the host's pipeline and the real data worker, on real
// folders under $TMPDIR: how long makeBackup takes from request to verified file, and how
// long a cashier's operation waits meanwhile (trivial queries asked one after another
// while it runs; the longest wait is the figure). Not a test: it prints figures.
// Run: build-release/bench/backup_pipeline_bench
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "areas/all_areas.hpp"
#include "backup/backup_service.hpp"
#include "backup/pipeline.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "core/worker_operations.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/worker.hpp"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A shop file of about `size` bytes: the newest schema, then products with long
// descriptions of random text (so the pages do not compress away anywhere).
void makeShop(const fs::path& path, std::size_t size) {
  auto db = vorn::data::DatabasePool(path).open();
  // The settings and the migrations come first, since the inserts below need the tables to exist.
  vorn::data::safePragmas(*db);
  vorn::data::runMigrations(db->raw());
  std::mt19937_64 random(11);
  // One buffer of 4000 characters, overwritten in place for each product, so no new string is
  // built per row.
  std::string text(4000, ' ');
  std::string org = "bench-org";
  db->run(
      "INSERT INTO organization (id, name, created_at, updated_at) VALUES (?1, 'Bench shop', 1, 1)",
      org);
  // Counts about 4200 bytes a row: 4000 of description and some 200 for the other columns and the
  // page overhead. For 100 MB that is 104,857,600 / 4200 = 24,966 products.
  std::size_t rows = size / 4200;
  // One transaction around all the inserts, so there is one commit and not one for each row.
  db->transaction([&] {
    for (std::size_t i = 0; i < rows; ++i) {
      for (char& c : text) c = static_cast<char>('a' + random() % 26);
      db->run(
          "INSERT INTO product (id, org_id, name, unit, description, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, 'pcs', ?4, 1, 1)",
          "p" + std::to_string(i), org, "Product " + std::to_string(i), text);
    }
  });
  // Moves the write-ahead log into the main file and cuts it to nothing. Without this the size
  // printed by main could miss rows still held in the log.
  db->pragma("wal_checkpoint(TRUNCATE)");
}

}  // namespace

int main() {
  // mkdtemp writes the chosen name over the X's, so it gets the string's own writable buffer
  // through data().
  std::string pattern = (fs::temp_directory_path() / "vorn-backup-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  const fs::path app = root / "app";
  const fs::path home = root / "home";
  ::setenv("VORN_POS_HOME", app.c_str(), 1);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  const fs::path backups = home / "VORN POS Backups";
  fs::create_directories(backups);
  const fs::path dbPath = root / "db" / "vorn.db";
  makeShop(dbPath, std::size_t{100} << 20);
  std::printf("database file: %.1f MB\n", fs::file_size(dbPath) / 1048576.0);
  {
    vorn::host::ManagedStates states;
    states.manage<vorn::host::ChosenPaths>();
    states.manage<vorn::host::backup::BackupFolders>(app);
    vorn::host::WorkerOperations operations;
    vorn::host::backup::BackupPipeline::Deps deps;
    deps.appFolder = app;
    deps.worker = &operations;
    std::int64_t second = 1'772'721'005'000;
    // A clock of its own that moves one second on with every call, so no two calls get the same
    // time; the first answer is 1'772'721'006'000.
    deps.nowMs = [&second] { return second += 1000; };
    deps.pcName = [] { return std::string("Bench"); };
    auto& pipeline = states.manage<vorn::host::backup::BackupPipeline>(std::move(deps));
    vorn::host::HostContext host;
    host.states = &states;
    // Each blocking job gets a detached thread, so the caller goes on at once and nothing here
    // joins it.
    auto blocking = [](std::function<void()> job) { std::thread(std::move(job)).detach(); };
    host.spawnBlocking = blocking;
    auto calls = std::make_shared<vorn::data::HostCalls>();
    auto served = vorn::host::backup::serveChosenBackupPath(*calls, host);
    for (auto& s : vorn::host::backup::serveImageHandover(*calls, host))
      served.push_back(std::move(s));
    // The worker's calls for mirrors and pictures are answered with empty lists, so the shop has
    // neither in this run.
    served.push_back(calls->serve("mirror.list",
                                  [](json, vorn::data::HostReply r) { r.resolve(json::array()); }));
    served.push_back(calls->serve("pictures.read",
                                  [](json, vorn::data::HostReply r) { r.resolve(json::array()); }));

    std::promise<void> opened;
    vorn::data::WorkerOptions options;
    options.databasePath = dbPath;
    options.areas = vorn::areas::allAreas();
    options.hostCalls = calls;
    options.log = [](std::string_view line) {
      std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    };
    // A promise can be fulfilled once only; a second set_value would throw. The flag lets further
    // "open" messages pass without touching it.
    bool once = false;
    options.sink = [&](json message) {
      if (!once && message.value("kind", "") == "state" && message["state"]["phase"] == "open") {
        once = true;
        opened.set_value();
      }
    };
    auto worker = std::make_unique<vorn::data::Worker>(std::move(options));
    worker->post({{"kind", "start"}});
    // Holds main until the worker reports its data open, so neither the opening nor the migrations
    // fall into a timing below.
    opened.get_future().wait();
    // The lambda keeps a plain pointer to the worker and owns nothing, which is why the operations
    // are disconnected before the worker is destroyed at the end.
    operations.connect([w = worker.get()](bool command, std::string name, json args,
                                          std::function<void(const json&)> answered) {
      w->ask(command, std::move(name), std::move(args), std::move(answered));
    });
    // Asks one small query and waits for its answer, so the time includes any wait behind the
    // operations ahead of it.
    auto trivial = [&] {
      auto start = Clock::now();
      operations.ask(false, "openState", json::object());
      return ms(Clock::now() - start);
    };
    std::vector<double> alone;
    // The reference with nothing else running: 20 timings, of which the one at index 10 after
    // sorting is printed.
    for (int i = 0; i < 20; ++i) alone.push_back(trivial());
    std::sort(alone.begin(), alone.end());
    std::printf("trivial query alone: median %.3f ms\n", alone[alone.size() / 2]);

    const int rounds = 5;
    std::vector<double> made, longest;
    std::string lastPath, lastSha;
    json lastCounts;
    for (int i = 0; i < rounds; ++i) {
      auto start = Clock::now();
      // The backup runs on a thread of its own, so this thread is free to ask queries meanwhile.
      auto backup = std::async(std::launch::async, [&] {
        return pipeline.makeBackupAndWait({"local", "manual", backups.string()});
      });
      double worst = 0;
      int asked = 0;
      // A wait of zero seconds only looks whether the backup is done. Each turn of the loop asks
      // one query and waits for it, so the queries follow one another and never pile up.
      while (backup.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        worst = std::max(worst, trivial());
        ++asked;
      }
      // get() also rethrows whatever the backup threw, so a failed backup ends the benchmark here.
      auto result = backup.get();
      // Read after the loop ends, so it can include the tail of the last query, at most about one
      // trivial wait.
      const double took = ms(Clock::now() - start);
      made.push_back(took);
      longest.push_back(worst);
      std::printf(
          "round %d: makeBackup %.0f ms (%.1f MB file); %d trivial queries meanwhile, the longest "
          "waited %.1f ms\n",
          i + 1, took, result.size / 1048576.0, asked, worst);
      // Every file but the last is deleted, to keep the disk use down; the last one stays, with
      // its hash and counts, for verifyBackup below.
      if (i + 1 < rounds)
        fs::remove(result.path);
      else
        lastPath = result.path, lastSha = result.sha256, lastCounts = result.counts;
    }
    // Each list is sorted by itself, so the two medians printed may come from different rounds.
    std::sort(made.begin(), made.end());
    std::sort(longest.begin(), longest.end());
    std::printf("median: makeBackup %.0f ms; longest wait of a trivial query %.1f ms\n",
                made[rounds / 2], longest[rounds / 2]);
    // Where the queue is held: the two worker operations of a run, each alone.
    auto exportStart = Clock::now();
    // No queries are asked beside these two operations, so each figure is the time the operation
    // itself takes.
    operations.ask(true, "exportDb", {{"pictures", true}, {"handTo", "bench"}});
    const double exported = ms(Clock::now() - exportStart);
    auto verifyStart = Clock::now();
    json checked = operations.ask(
        true, "verifyBackup",
        {{"path", lastPath}, {"expected", {{"sha256", lastSha}, {"counts", lastCounts}}}});
    std::printf(
        "alone: exportDb with pictures, handed to the host %.0f ms; verifyBackup of the file %.0f "
        "ms (%s)\n",
        exported, ms(Clock::now() - verifyStart), checked.dump().c_str());
    fs::remove(lastPath);
    // The order matters: first the operations let go of the worker they point to, then the worker
    // is destroyed, and only after the block is its folder removed.
    operations.disconnect();
    worker.reset();
  }
  fs::remove_all(root);
  return 0;
}
