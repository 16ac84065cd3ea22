// Restore benchmark (not a test): two shops of 200,000 products each (about 100 MB), the
// second a backup of the first with a tenth of its products changed and a twentieth
// removed since. Times, through a real worker on a real file: attaching the backup, the
// comparison of the products (backupCompare), a page of the changed ones, and a whole
// restore (importDb) of the backup.
//
//   build-release/bench/restore_bench [folder]
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "areas/all_areas.hpp"
#include "data/collation.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/organization.hpp"
#include "data/safety_copy.hpp"
#include "data/worker.hpp"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// A worker in process driven one call at a time: call() posts a request and blocks until the reply
// with the same id arrives through the sink.
class Client {
 public:
  explicit Client(const std::filesystem::path& path) : calls_(std::make_shared<vorn::data::HostCalls>()) {
    // The host calls are answered here with fixed values, one file name for a write and an empty
    // list for a listing. The returned handles are kept in members for the client's life.
    mirror_ = calls_->serve("mirror.write", [](json, vorn::data::HostReply reply) {
      reply.resolve({{"name", "vorn-1.db"}, {"seq", 1}});
    });
    list_ = calls_->serve("mirror.list", [](json, vorn::data::HostReply reply) { reply.resolve(json::array()); });
    vorn::data::WorkerOptions options;
    options.databasePath = path;
    options.areas = vorn::areas::allAreas();
    options.hostCalls = calls_;
    options.log = [](std::string_view) {};
    // Messages other than replies are dropped, so the constructor returns without waiting for the
    // shop to open.
    options.sink = [this](json message) {
      if (message.value("kind", "") != "reply") return;
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(message));
      arrived_.notify_all();
    };
    worker_ = std::make_unique<vorn::data::Worker>(std::move(options));
    worker_->post({{"kind", "start"}});
  }
  // The worker goes first, while the mutex, condition variable and reply list that its sink
  // reaches through this still exist.
  ~Client() { worker_.reset(); }

  // The scan comes before the first wait, so a reply that arrived between the post and the lock is
  // still found. The wait has no time limit, and a reply whose ok is not true is thrown with the
  // operation's name.
  json call(const char* kind, const char* name, json args) {
    const int id = next_++;
    worker_->post({{"kind", kind}, {"id", id}, {"name", name}, {"args", std::move(args)}});
    std::unique_lock lock(mutex_);
    for (;;) {
      for (auto it = replies_.begin(); it != replies_.end(); ++it) {
        if ((*it)["id"] == id) {
          // Moved out before the erase, which ends the life of the list's element.
          json reply = std::move(*it);
          replies_.erase(it);
          if (reply["ok"] != true) throw std::runtime_error(name + std::string(": ") + reply["error"].dump());
          return reply["value"];
        }
      }
      arrived_.wait(lock);
    }
  }

 private:
  std::shared_ptr<vorn::data::HostCalls> calls_;
  vorn::data::HostCalls::Serving mirror_;
  vorn::data::HostCalls::Serving list_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<json> replies_;
  int next_ = 1;
  std::unique_ptr<vorn::data::Worker> worker_;
};

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder = argc > 1 ? argv[1] : std::filesystem::temp_directory_path() / "vorn-restore-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto path = folder / "vorn.db";
  vorn::data::Bytes backup;
  {
    auto db = vorn::data::DatabasePool(path).open();
    vorn::data::registerNameRules(db->raw());
    vorn::data::safePragmas(*db);
    vorn::data::runMigrations(db->raw());
    vorn::data::ensureOrganization(*db, vorn::data::systemClock());
    // The organization must exist by now, since org_id is selected from it. Each description is 60
    // random bytes as 120 hex characters, about 24 MB over all the rows.
    db->exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
        "INSERT INTO product (id, org_id, name, unit, barcode, description, created_at, updated_at) "
        "SELECT printf('p%06d', i), (SELECT id FROM organization), 'Product ' || i, 'pcs', printf('%012d', i), "
        "hex(randomblob(60)), i, i FROM n");
    // Taken before the two statements below, so the backup holds the older state.
    backup = vorn::data::exportDatabaseBytes(*db);
    // With rowids 1 to 200,000 this changes 20,000 rows (10, 20, 30) and the delete removes 10,000
    // others (1, 21, 41); no row falls in both.
    db->exec("UPDATE product SET sale_rate = 999, updated_at = updated_at + 1 WHERE rowid % 10 = 0");
    db->exec("DELETE FROM product WHERE rowid % 20 = 1");
  }
  std::printf("backup image: %.1f MB\n", static_cast<double>(backup.size()) / (1024.0 * 1024.0));
  Client client(path);
  // Untimed: its reply is awaited so that the work before it stays out of the first figure.
  client.call("query", "openState", json::object());

  auto start = Clock::now();
  // The image is copied into the message, inside the timed span, because importDb needs it again.
  client.call("command", "attachBackup", {{"bytes", json::binary(backup)}});
  std::printf("attachBackup: %.0f ms\n", msSince(start));
  start = Clock::now();
  json counts = client.call("query", "backupCompare", {{"kind", "products"}});
  std::printf("backupCompare products: %.0f ms %s\n", msSince(start), counts.dump().c_str());
  start = Clock::now();
  client.call("query", "backupRecords", {{"kind", "products"}, {"group", "different"}, {"limit", 50}});
  std::printf("backupRecords different, 50 rows: %.0f ms\n", msSince(start));
  start = Clock::now();
  // Last, because a restore to the backup's state would leave no differences to compare.
  client.call("command", "importDb", {{"bytes", json::binary(backup)}});
  std::printf("importDb (whole restore): %.0f ms\n", msSince(start));
  std::filesystem::remove_all(folder);
  return 0;
}
