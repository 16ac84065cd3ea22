#include "data/full_check.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "data/clean_close.hpp"
#include "data/migrations.hpp"
#include "data/topics.hpp"
#include "testing/mirror_stand_in.hpp"
#include "testing/worker_support.hpp"

extern char** environ;

namespace vorn::data::full_check_tests {
namespace {

using json = nlohmann::json;
namespace asio = boost::asio;
using Phases = std::vector<std::string>;

constexpr int kBulkRows = 4000;

// A shop file holding a table of some two hundred pages beside the shop's own, closed (its
// log checkpointed into the file); answers the number of a leaf page in that table's middle.
std::int64_t writeShopWithBulk(const std::filesystem::path& path, const std::string& name) {
  auto db = test::openShop(path);
  db->run("UPDATE organization SET name = ?1", name);
  db->exec("CREATE TABLE bulk_rows (id INTEGER PRIMARY KEY, body TEXT)");
  db->run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
          "INSERT INTO bulk_rows SELECT i, printf('%0200d', i) FROM n",
          kBulkRows);
  std::vector<Row> leaves = db->all(
      "SELECT pageno FROM dbstat WHERE name = 'bulk_rows' AND pagetype = 'leaf' ORDER BY pageno");
  EXPECT_GT(leaves.size(), 100u);
  return leaves.at(leaves.size() / 2).get<std::int64_t>(0);
}

Bytes imageOf(const std::filesystem::path& path) {
  auto db = Database::open(path.string(), SQLITE_OPEN_READONLY);
  return exportDatabaseBytes(*db);
}

// Overwrites the body of one page (its header kept), as a failing disk would.
void damagePage(const std::filesystem::path& path, std::int64_t page) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp((page - 1) * 4096 + 16);
  std::string garbage(4096 - 16, '\x5a');
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// Operations that exist only for these tests.
Area testArea() {
  return Area{"fullCheckTest",
              {{"forceCopy",
                OperationKind::kCommand,
                {},
                false,
                "",
                "takes a safety copy now",
                AsyncRun([](OperationContext& ctx, json) -> asio::awaitable<json> {
                  co_return co_await ctx.mirrorNow(true);
                })},
               {"addRow",
                OperationKind::kCommand,
                {"organization"},
                false,
                "",
                "adds one row to the bulk table",
                SyncRun([](OperationContext& ctx, const json&) {
                  ctx.db().run("INSERT INTO bulk_rows (body) VALUES ('new')");
                  return json(nullptr);
                })},
               {"shopName",
                OperationKind::kQuery,
                {"organization"},
                false,
                "",
                "the shop's name",
                SyncRun([](OperationContext& ctx, const json&) {
                  return json(ctx.db().get("SELECT name FROM organization")->get<std::string>(0));
                })}},
              nullptr,
              nullptr};
}

// Opens the shop with a worker and closes it the way the host does at the end of a day.
void openAndCloseCleanly(const std::filesystem::path& path) {
  test::MirrorHarness harness(path, {testArea()});
  harness.post({{"kind", "start"}});
  harness.waitForPhase("open");
  harness.worker->shutdown();
}

// Holds the full check on its thread until released.
struct HeldCheck {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> reached{0};
  std::function<void(WorkerOptions&)> configure() {
    return [this](WorkerOptions& options) {
      options.beforeFullCheck = [this] {
        ++reached;
        released.wait();
      };
    };
  }
};

TEST(CleanClose, OnlyAFileLeftAsTheWorkerLeftItCountsAsClean) {
  struct Case {
    std::string id;
    std::function<void(const std::filesystem::path&)> after;  // after the clean close
    bool clean;
  };
  const Case cases[] = {
      {"untouched", [](const auto&) {}, true},
      {"no marker", [](const auto& path) { requireFullCheck(path); }, false},
      {"a row written by another program",
       [](const auto& path) {
         auto db = Database::open(path.string(), SQLITE_OPEN_READWRITE);
         db->pragma("journal_mode = DELETE");
         db->run("UPDATE organization SET name = 'Changed'");
       },
       false},
      {"copied over with the same bytes",
       [](const auto& path) {
         std::filesystem::path other = path;
         other += ".other";
         std::filesystem::copy_file(path, other);
         std::filesystem::rename(other, path);
       },
       false},
      {"a log left beside it",
       [](const auto& path) { std::ofstream(path.string() + "-wal") << "frames"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    vorn::test::TestFolder folder;
    auto path = folder.file("vorn.db");
    test::openShop(path).reset();
    writeCleanClose(path);
    c.after(path);
    EXPECT_EQ(takeCleanClose(path), c.clean);
    // Taken away at open: a crash in the session that follows leaves no marker.
    EXPECT_FALSE(std::filesystem::exists(cleanCloseMarker(path)));
    EXPECT_FALSE(takeCleanClose(path));
  }
}

TEST(CleanClose, TheHostsCloseLeavesTheMarkerAndADroppedWorkerNone) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  openAndCloseCleanly(path);
  EXPECT_TRUE(std::filesystem::exists(cleanCloseMarker(path)));
  {
    test::MirrorHarness harness(path, {testArea()});
    harness.post({{"kind", "start"}});
    harness.waitForPhase("open");
    EXPECT_FALSE(std::filesystem::exists(cleanCloseMarker(path)));
    // Stopped without the host's close, as when the process dies.
  }
  EXPECT_FALSE(std::filesystem::exists(cleanCloseMarker(path)));
}

// Damage on disk after a clean close that the file's identity does not show (a failing
// disk changes no time stamp): the bounded open lets the shop open, and the full check
// beside it finds the damage before any safety copy is taken.
TEST(FullCheck, DamageAfterACleanCloseIsFoundBesideTheShopAndNoCopyIsTakenOfIt) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  std::int64_t page = writeShopWithBulk(path, "Copied");
  Bytes good = imageOf(path);
  openAndCloseCleanly(path);
  damagePage(path, page);
  writeCleanClose(path);

  HeldCheck held;
  test::MirrorHarness harness(path, {testArea()}, {}, held.configure());
  harness.mirror->add(good, newestMigration());
  harness.post({{"kind", "start"}});
  harness.waitForPhase("open");
  EXPECT_EQ(harness.phases(), (Phases{"opening", "open"}));
  harness.command(1, "addRow");
  EXPECT_EQ(harness.waitForReply(1)["ok"], true);
  // A forced copy waits for the check.
  harness.command(2, "forceCopy");
  while (held.reached == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(harness.mirror->writes(), 0);
  EXPECT_TRUE(harness.messagesOf("reply").size() == 1u);

  held.release.set_value();
  json refused = harness.waitForReply(2);
  EXPECT_EQ(refused["ok"], false);
  harness.waitForPhase("open", 2);
  EXPECT_EQ(harness.phases(), (Phases{"opening", "open", "recovering", "open"}));
  EXPECT_EQ(harness.mirror->writes(), 0);
  // The damaged file, with the row written since the open, was kept for support.
  ASSERT_EQ(harness.mirror->damaged.size(), 1u);
  harness.post({{"kind", "query"}, {"id", 3}, {"name", "shopName"}, {"args", nullptr}});
  EXPECT_EQ(harness.waitForReply(3)["value"], "Copied");
  // Every topic is announced after the copy is in place.
  bool announced = false;
  for (const json& m : harness.messagesOf("changed")) {
    if (m["topics"].size() == allTopics().size()) announced = true;
  }
  EXPECT_TRUE(announced);
  // The restored data passed its check on the way in: a copy is taken of it at once.
  harness.command(4, "forceCopy");
  EXPECT_EQ(harness.waitForReply(4)["ok"], true);
  EXPECT_EQ(harness.mirror->writes(), 1);
}

// The same damage while the host cannot keep the damaged bytes: the shop stops on
// "damaged" with the file left as it is and nothing copied from it, and the page's retry
// checks the file in full, keeps it and restores the newest good copy.
TEST(FullCheck, DamageFoundBesideTheShopThatCannotBeKeptStopsOnDamagedUntilARetry) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  std::int64_t page = writeShopWithBulk(path, "Copied");
  Bytes good = imageOf(path);
  openAndCloseCleanly(path);
  damagePage(path, page);
  writeCleanClose(path);

  test::MirrorHarness harness(path, {testArea()});
  harness.mirror->add(good, newestMigration());
  harness.mirror->failSaveDamaged = true;
  harness.post({{"kind", "start"}});
  harness.waitForPhase("damaged");
  EXPECT_EQ(harness.phases(), (Phases{"opening", "open", "damaged"}));
  EXPECT_EQ(harness.mirror->writes(), 0);
  EXPECT_TRUE(harness.mirror->damaged.empty());
  EXPECT_FALSE(std::filesystem::exists(cleanCloseMarker(path)));
  {
    auto db = Database::open(path.string(), SQLITE_OPEN_READONLY);
    EXPECT_NE(db->pragma("integrity_check").front().get<std::string>(0), "ok");
  }

  harness.mirror->failSaveDamaged = false;
  harness.post({{"kind", "start"}});
  harness.waitForPhase("open", 2);
  EXPECT_EQ(harness.phases(),
            (Phases{"opening", "open", "damaged", "opening", "recovering", "open"}));
  EXPECT_EQ(harness.mirror->damaged.size(), 1u);
  harness.post({{"kind", "query"}, {"id", 1}, {"name", "shopName"}, {"args", nullptr}});
  EXPECT_EQ(harness.waitForReply(1)["value"], "Copied");
  EXPECT_EQ(harness.mirror->writes(), 0);
}

TEST(FullCheck, ASoundFileOpensOnTheBoundedCheckAndIsCopiedOnceTheCheckPasses) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  writeShopWithBulk(path, "Sound");
  openAndCloseCleanly(path);

  HeldCheck held;
  test::MirrorHarness harness(path, {testArea()}, {}, held.configure());
  harness.post({{"kind", "start"}});
  harness.waitForPhase("open");
  harness.command(1, "forceCopy");
  while (held.reached == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  held.release.set_value();
  EXPECT_EQ(harness.waitForReply(1)["ok"], true);
  EXPECT_EQ(harness.mirror->writes(), 1);
  EXPECT_EQ(harness.phases(), (Phases{"opening", "open"}));
  EXPECT_TRUE(harness.mirror->damaged.empty());
}

TEST(FullCheck, ACloseDuringTheCheckStopsItAndTheNextStartChecksAgain) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  writeShopWithBulk(path, "Sound");
  openAndCloseCleanly(path);
  {
    HeldCheck held;
    test::MirrorHarness harness(path, {testArea()}, {}, held.configure());
    harness.post({{"kind", "start"}});
    harness.waitForPhase("open");
    harness.command(1, "addRow");
    harness.waitForReply(1);
    while (held.reached == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The data changed but is not checked: the last copy is not taken, and the close goes on.
    EXPECT_FALSE(harness.worker->startLastCopy());
    held.release.set_value();
    harness.worker->shutdown();
    EXPECT_EQ(harness.mirror->writes(), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(cleanCloseMarker(path)));
  HeldCheck held;
  test::MirrorHarness harness(path, {testArea()}, {}, held.configure());
  harness.post({{"kind", "start"}});
  harness.waitForPhase("open");
  while (held.reached == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  held.release.set_value();
  harness.post({{"kind", "query"}, {"id", 2}, {"name", "shopName"}, {"args", nullptr}});
  EXPECT_EQ(harness.waitForReply(2)["value"], "Sound");
}

// The other half of the test below, run in a child process: opens the shop, writes, says so
// and waits to be killed.
TEST(FullCheckChild, HoldsTheShopOpenUntilKilled) {
  const char* shop = std::getenv("VORN_KILLED_SHOP");
  if (shop == nullptr) GTEST_SKIP() << "runs only as the child of the kill -9 test";
  test::MirrorHarness harness(shop, {testArea()});
  harness.post({{"kind", "start"}});
  harness.waitForPhase("open");
  harness.command(1, "addRow");
  harness.waitForReply(1);
  std::ofstream(std::string(shop) + ".ready") << "ready";
  std::this_thread::sleep_for(std::chrono::seconds(120));
}

TEST(FullCheck, AfterAKilledWorkerTheFullCheckRunsBeforeTheShopOpens) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  std::int64_t page = writeShopWithBulk(path, "Copied");
  Bytes good = imageOf(path);
  openAndCloseCleanly(path);

  std::string filter = "--gtest_filter=FullCheckChild.HoldsTheShopOpenUntilKilled";
  std::string variable = "VORN_KILLED_SHOP=" + path.string();
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  env.push_back(variable.data());
  env.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(path.string() + ".ready") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(std::filesystem::exists(path.string() + ".ready"));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(std::filesystem::exists(cleanCloseMarker(path)));

  damagePage(path, page);
  HeldCheck held;  // never released: no check may run beside the shop here
  test::MirrorHarness harness(path, {testArea()}, {}, held.configure());
  harness.mirror->add(good, newestMigration());
  harness.post({{"kind", "start"}});
  harness.waitForPhase("open");
  EXPECT_EQ(harness.phases(), (Phases{"opening", "recovering", "open"}));
  EXPECT_EQ(harness.mirror->damaged.size(), 1u);
  EXPECT_EQ(held.reached, 0);
  held.release.set_value();
}

// A restore or an import never opens on the bounded check, even in a session that did.
TEST(FullCheck, ReplacedDataIsCheckedInFull) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  writeShopWithBulk(path, "In use");
  openAndCloseCleanly(path);
  auto damagedPath = folder.file("damaged.db");
  std::int64_t page = writeShopWithBulk(damagedPath, "Damaged");
  damagePage(damagedPath, page);
  Bytes damaged;
  {
    std::ifstream in(damagedPath, std::ios::binary);
    damaged.assign(std::istreambuf_iterator<char>(in), {});
  }

  test::MirrorHarness harness(path, {testArea(), Area{"replace",
                                                      {{"replaceWith",
                                                        OperationKind::kCommand,
                                                        {},
                                                        false,
                                                        "",
                                                        "puts the given bytes in place",
                                                        AsyncRun([](OperationContext& ctx, json args)
                                                                     -> asio::awaitable<json> {
                                                          const auto& b = args.at("bytes").get_binary();
                                                          ctx.replaceDatabase(Bytes(b.begin(), b.end()));
                                                          co_return nullptr;
                                                        })}},
                                                      nullptr,
                                                      nullptr}});
  harness.post({{"kind", "start"}});
  harness.waitForPhase("open");
  harness.command(1, "replaceWith", {{"bytes", json::binary(damaged)}});
  EXPECT_EQ(harness.waitForReply(1)["error"]["code"], "backup.restore_failed");
  harness.post({{"kind", "query"}, {"id", 2}, {"name", "shopName"}, {"args", nullptr}});
  EXPECT_EQ(harness.waitForReply(2)["value"], "In use");
}

}  // namespace
}  // namespace vorn::data::full_check_tests
