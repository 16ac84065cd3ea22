#include "data/safety_copy.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <map>
#include <fstream>
#include <iterator>

#include "data/clean_close.hpp"
#include "data/domain_error.hpp"
#include "data/migrations.hpp"
#include "testing/mirror_stand_in.hpp"
#include "testing/worker_support.hpp"

namespace vorn::data {
namespace {

using json = nlohmann::json;
namespace asio = boost::asio;

TEST(DatabaseImage, ExportClearsTheLogFlagsOnlyWhenBothAreSet) {
  vorn::test::TestFolder folder;
  auto wal = test::openShop(folder.file("wal.db"));
  ASSERT_EQ(wal->pragmaValue("journal_mode"), Value(std::string("wal")));
  Bytes image = exportDatabaseBytes(*wal);
  EXPECT_EQ(image[18], 1);
  EXPECT_EQ(image[19], 1);
  // The image opens as a plain file wherever it lands.
  auto opened = openDatabaseBytes(image);
  EXPECT_EQ(migrationNumber(opened->raw()), newestMigration());

  auto plain = Database::open(folder.file("plain.db").string(),
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  plain->exec("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
  Bytes plainImage = exportDatabaseBytes(*plain);
  std::string onDisk;
  plain.reset();
  {
    std::ifstream in(folder.file("plain.db"), std::ios::binary);
    onDisk.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(std::string(plainImage.begin(), plainImage.end()), onDisk);
}

// The copy taken in steps, with the shop's own connection writing between them as the
// operations running between steps do: every committed write lands in the image, and
// nothing of a transaction that was open meanwhile and rolled back.
TEST(DatabaseImage, StepsCarryTheWritesMadeBetweenThemIntoTheImage) {
  vorn::test::TestFolder folder;
  auto shop = test::openShop(folder.file("vorn.db"));
  shop->exec("CREATE TABLE t (n INTEGER PRIMARY KEY, pad TEXT)");
  shop->transaction([&] {
    for (int n = 1; n <= 300; ++n) shop->run("INSERT INTO t VALUES (?1, zeroblob(1500))", n);
  });
  // What the pauses do, by their number; the snapshot copies 8 pages a step.
  const std::map<int, std::string> script = {
      {1, "UPDATE t SET pad = 'first page rewritten' WHERE n = 1"},
      {3, "BEGIN; INSERT INTO t VALUES (1000, 'never committed')"},
      {40, "ROLLBACK"},
      {41, "DELETE FROM t WHERE n = 7"},
      {45, "INSERT INTO t SELECT n + 2000, zeroblob(1500) FROM t WHERE n <= 100"},
      {50, "BEGIN; INSERT INTO t VALUES (3000, 'committed later')"},
      {52, "COMMIT"},
  };
  int pauses = 0;
  Pause pause = [&]() -> asio::awaitable<void> {
    auto action = script.find(++pauses);
    if (action != script.end()) shop->exec(action->second);
    co_return;
  };
  asio::io_context ioc;
  Bytes image;
  asio::co_spawn(ioc, snapshotDatabaseBytes(shop->raw(), [] { return true; }, pause, 8),
                 [&](std::exception_ptr failure, Bytes bytes) {
                   ASSERT_FALSE(failure);
                   image = std::move(bytes);
                 });
  ioc.run();
  // The last write came before the last step, not after the copy ended.
  ASSERT_GT(pauses, 52);
  EXPECT_EQ(image[18], 1);
  EXPECT_EQ(image[19], 1);
  auto copy = openDatabaseBytes(image);
  EXPECT_EQ(copy->get("PRAGMA integrity_check")->get<std::string>(0), "ok");
  const std::string summary =
      "SELECT count(*), sum(n), sum(length(pad)), "
      "(SELECT pad FROM t WHERE n = 1), (SELECT count(*) FROM t WHERE n IN (7, 1000)), "
      "(SELECT pad FROM t WHERE n = 3000) FROM t";
  EXPECT_EQ(copy->get(summary)->get<std::string>(3), "first page rewritten");
  EXPECT_EQ(copy->get(summary)->get<std::int64_t>(4), 0);
  EXPECT_EQ(copy->get(summary)->get<std::string>(5), "committed later");
  for (int column : {0, 1, 2}) {
    EXPECT_EQ(copy->get(summary)->get<std::int64_t>(column),
              shop->get(summary)->get<std::int64_t>(column))
        << column;
  }

  // A database that is no longer the one in use is not copied on.
  int steps = 0;
  std::exception_ptr given;
  asio::co_spawn(ioc,
                 snapshotDatabaseBytes(shop->raw(), [&] { return ++steps < 3; },
                                       [&]() -> asio::awaitable<void> { co_return; }, 8),
                 [&](std::exception_ptr failure, Bytes) { given = failure; });
  ioc.restart();
  ioc.run();
  EXPECT_TRUE(given);
  EXPECT_EQ(shop->get("SELECT count(*) FROM t")->get<std::int64_t>(0), 399);
}

TEST(DatabaseImage, OpeningRefusesWhatIsNoDatabase) {
  auto withHeader = [](std::size_t size, std::uint8_t fill) {
    Bytes bytes(size, fill);
    std::memcpy(bytes.data(), "SQLite format 3", 16);
    return bytes;
  };
  struct Case {
    std::string id;
    Bytes bytes;
  };
  const Case cases[] = {
      {"511 bytes with the header", withHeader(511, 0)},
      {"512 bytes without the header", Bytes(512, 0x20)},
      {"4096 bytes of garbage after the header", withHeader(4096, 0xee)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    try {
      openDatabaseBytes(c.bytes);
      ADD_FAILURE() << "opened";
    } catch (const DomainError& e) {
      EXPECT_EQ(e.code(), "db.not_a_database");
      EXPECT_EQ(e.message(), "The file is not a VORN POS database");
    }
  }
}

TEST(DatabaseImage, DigestIsLowercaseHex) {
  const std::string abc = "abc";
  EXPECT_EQ(sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size())),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // In slices, across their boundaries: the same digest.
  Bytes large(9 << 20);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7919 >> 5);
  asio::io_context ioc;
  std::string sliced;
  int pauses = 0;
  asio::co_spawn(ioc,
                 sha256HexInSlices(large, [&]() -> asio::awaitable<void> {
                   ++pauses;
                   co_return;
                 }),
                 [&](std::exception_ptr, std::string digest) { sliced = std::move(digest); });
  ioc.run();
  EXPECT_EQ(sliced, sha256Hex(large));
  EXPECT_EQ(pauses, 2);
}

// Operations that exist only for these tests.
Area copyArea() {
  auto rename = [](OperationContext& ctx, const json& args) {
    ctx.db().run("UPDATE organization SET name = ?1", args.at("name").get<std::string>());
    return json();
  };
  return Area{
      "copies",
      {{"rename", OperationKind::kCommand, {}, false, "", "writes the shop's name", SyncRun(rename)},
       {"grow", OperationKind::kCommand, {}, false, "", "adds rows of filler to the shop",
        SyncRun([](OperationContext& ctx, const json& args) {
          ctx.db().exec("CREATE TABLE IF NOT EXISTS copy_filler (pad BLOB)");
          ctx.db().run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                       "INSERT INTO copy_filler SELECT randomblob(3000) FROM n",
                       args.at("rows").get<std::int64_t>());
          return json();
        })},
       {"syncStep", OperationKind::kCommand, {"sync", "backup"}, false, "", "bookkeeping only",
        SyncRun([](OperationContext&, const json&) { return json(); })},
       {"nothing", OperationKind::kCommand, {}, false, "", "changes nothing",
        SyncRun([](OperationContext&, const json&) { return json(); })},
       {"copyNow", OperationKind::kCommand, {}, false, "", "a copy on demand",
        AsyncRun([](OperationContext& ctx, json args) -> asio::awaitable<json> {
          co_return co_await ctx.mirrorNow(args.value("force", false));
        })},
       {"forced", OperationKind::kCommand, {}, false, "", "a bulk change behind a forced copy",
        AsyncRun([](OperationContext& ctx, json) -> asio::awaitable<json> {
          co_await requireSafetyCopy(ctx, "nothing was changed");
          ctx.db().run("UPDATE organization SET name = 'Bulk'");
          co_return json();
        })}},
      nullptr,
      nullptr};
}

class SafetyCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    harness = std::make_unique<test::MirrorHarness>(folder.file("vorn.db"),
                                                    std::vector<Area>{copyArea()});
    harness->post({{"kind", "start"}});
    harness->waitForPhase("open");
  }
  void TearDown() override { harness.reset(); }

  // Runs one command and waits for its reply; the queue is then past everything before it.
  json run(std::string name, json args = json::object()) {
    int id = ++lastId;
    harness->command(id, std::move(name), std::move(args));
    return harness->waitForReply(id);
  }
  void advance(std::int64_t ms) {
    harness->timers.advance(ms);
    run("nothing");
  }
  // A timed copy goes on beside the queue after the queue has started it: waits until
  // `reached` holds.
  void waitUntil(const std::function<bool()>& reached) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!reached() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(reached());
  }
  std::size_t failedCopies() {
    auto logs = harness->logs();
    return std::count_if(logs.begin(), logs.end(), [](const std::string& line) {
      return line.starts_with("The safety copy could not be taken");
    });
  }
  std::vector<json> notices() {
    std::vector<json> list;
    for (const json& m : harness->messagesOf("notice")) list.push_back(m["notice"]);
    return list;
  }

  vorn::test::TestFolder folder;
  std::unique_ptr<test::MirrorHarness> harness;
  int lastId = 0;
};

TEST_F(SafetyCopy, OneCopyTwoMinutesAfterTheFirstChange) {
  EXPECT_EQ(harness->timers.armed(), 0u);  // a fresh start copies nothing
  run("rename", {{"name", "First"}});
  advance(60000);
  run("rename", {{"name", "Second"}});  // does not delay the copy
  advance(59999);
  EXPECT_EQ(harness->mirror->writeCalls, 0);
  advance(1);
  waitUntil([&] { return harness->mirror->writes() == 1; });
  // Both changes happened before the copy started: nothing is left to copy.
  EXPECT_EQ(run("copyNow")["value"], nullptr);
  EXPECT_EQ(harness->mirror->writeCalls, 1);
  EXPECT_EQ(harness->timers.armed(), 0u);
  auto copy = openDatabaseBytes(harness->mirror->newest());
  EXPECT_EQ(copy->get("SELECT name FROM organization")->get<std::string>(0), "Second");
}

TEST_F(SafetyCopy, BookkeepingTopicsArmNothingAndForceAlwaysCopies) {
  run("syncStep");
  EXPECT_EQ(harness->timers.armed(), 0u);
  EXPECT_EQ(run("copyNow")["value"], nullptr);
  json forced = run("copyNow", {{"force", true}});
  EXPECT_EQ(forced["value"]["name"], "vorn-1.db");
  EXPECT_EQ(forced["value"]["migration"], newestMigration());
  EXPECT_EQ(harness->mirror->writeCalls, 1);
}

TEST_F(SafetyCopy, FailedCopiesRaiseTheNoticeOnceRetryAndClearIt) {
  harness->mirror->failWrites = true;
  run("rename", {{"name", "Changed"}});
  advance(120000);
  waitUntil([&] { return failedCopies() == 1; });
  EXPECT_EQ(harness->mirror->writeCalls, 1);
  // The failed timed copy is tried again later, not left for the close.
  EXPECT_EQ(harness->timers.armed(), 1u);
  advance(120000);
  waitUntil([&] { return failedCopies() == 2; });
  EXPECT_EQ(harness->mirror->writeCalls, 2);
  EXPECT_EQ(notices(), (std::vector<json>{{{"id", "mirror-failed"}, {"raised", true}}}));

  harness->mirror->failWrites = false;
  advance(120000);
  waitUntil([&] { return notices().size() == 2; });
  EXPECT_EQ(harness->mirror->writeCalls, 3);
  EXPECT_EQ(harness->mirror->copies(), 1u);
  EXPECT_EQ(notices(), (std::vector<json>{{{"id", "mirror-failed"}, {"raised", true}},
                                          {{"id", "mirror-failed"}, {"raised", false}}}));
  EXPECT_EQ(harness->timers.armed(), 0u);
}

TEST_F(SafetyCopy, AFailedForcedCopyChangesNothing) {
  harness->mirror->failWrites = true;
  json refused = run("forced");
  EXPECT_EQ(refused["error"],
            (json{{"code", "backup.safety_copy_failed"},
                  {"message", "A safety copy of the data in use could not be taken, so nothing was changed"}}));
  harness->mirror->failWrites = false;
  EXPECT_EQ(run("forced")["ok"], true);
  auto copy = openDatabaseBytes(harness->mirror->newest());
  EXPECT_EQ(copy->get("SELECT name FROM organization")->get<std::string>(0), "My business");
}

TEST_F(SafetyCopy, LastCopyTakesTheLastChangeAndShutdownClosesCleanly) {
  EXPECT_TRUE(harness->worker->startLastCopy());  // nothing changed: nothing to copy
  EXPECT_TRUE(harness->worker->lastCopy().settled);
  EXPECT_EQ(harness->mirror->writeCalls, 0);
  run("rename", {{"name", "Last sale"}});
  EXPECT_TRUE(harness->worker->startLastCopy());
  waitUntil([&] { return harness->worker->lastCopy().settled; });
  EXPECT_TRUE(harness->worker->lastCopy().ok);
  EXPECT_EQ(harness->mirror->writeCalls, 1);
  harness->worker->shutdown();
  auto path = folder.file("vorn.db");
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
  EXPECT_TRUE(takeCleanClose(path));
  auto db = Database::open(path.string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(db->get("SELECT name FROM organization")->get<std::string>(0), "Last sale");
}

// What the next start asks of a close: the file marked clean and still exactly as marked,
// and its log empty.
void expectClosedClean(const std::filesystem::path& path) {
  std::filesystem::path wal = path.string() + "-wal";
  EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
  EXPECT_TRUE(takeCleanClose(path));
}

// The copy owed at close on a shop of some size: the close does not wait for it (here the
// mirror store keeps the copy waiting), marks the file clean, and the copy then goes on
// from the closed file and holds the last change.
TEST_F(SafetyCopy, TheCloseMarksTheFileCleanWhileTheLastCopyGoesOn) {
  run("grow", {{"rows", 8000}});
  run("rename", {{"name", "Closing day"}});
  harness->mirror->holdWrites();
  ASSERT_TRUE(harness->worker->startLastCopy());
  harness->worker->closeDatabase();
  auto path = folder.file("vorn.db");
  EXPECT_TRUE(std::filesystem::exists(cleanCloseMarker(path)));
  EXPECT_FALSE(harness->worker->lastCopy().settled);
  waitUntil([&] { return harness->mirror->heldWrites() == 1; });
  harness->mirror->releaseWrites();
  waitUntil([&] { return harness->worker->lastCopy().settled; });
  LastCopyProgress done = harness->worker->lastCopy();
  EXPECT_TRUE(done.ok);
  EXPECT_EQ(done.done, done.total);
  harness->worker->shutdown();
  EXPECT_EQ(harness->mirror->writeCalls, 1);
  auto copy = openDatabaseBytes(harness->mirror->newest());
  EXPECT_EQ(copy->get("PRAGMA integrity_check")->get<std::string>(0), "ok");
  EXPECT_EQ(copy->get("SELECT name FROM organization")->get<std::string>(0), "Closing day");
  EXPECT_EQ(copy->get("SELECT count(*) FROM copy_filler")->get<std::int64_t>(0), 8000);
  expectClosedClean(path);
}

// The copy no longer holds the queue: a sale sent while the mirror store keeps the copy
// waiting is answered, and one more copy, taken before the close ends, holds it.
TEST_F(SafetyCopy, ASaleSentWhileTheLastCopyRunsIsAnsweredAndCopied) {
  run("grow", {{"rows", 2000}});
  run("rename", {{"name", "Before the copy"}});
  harness->mirror->holdWrites();
  ASSERT_TRUE(harness->worker->startLastCopy());
  waitUntil([&] { return harness->mirror->heldWrites() == 1; });
  EXPECT_EQ(run("rename", {{"name", "Sold during the copy"}})["ok"], true);
  harness->mirror->releaseWrites();
  harness->worker->closeDatabase();
  waitUntil([&] { return harness->worker->lastCopy().settled; });
  EXPECT_TRUE(harness->worker->lastCopy().ok);
  harness->worker->shutdown();
  EXPECT_EQ(harness->mirror->writeCalls, 2);
  auto copy = openDatabaseBytes(harness->mirror->newest());
  EXPECT_EQ(copy->get("SELECT name FROM organization")->get<std::string>(0), "Sold during the copy");
  expectClosedClean(folder.file("vorn.db"));
}

// A copy cut short (the host ends while the mirror store still writes it) costs the close
// nothing: the file was marked clean before, and stays as marked.
TEST_F(SafetyCopy, ACutLastCopyLeavesTheFileMarkedClean) {
  run("grow", {{"rows", 2000}});
  run("rename", {{"name", "Cut"}});
  harness->mirror->holdWrites();
  ASSERT_TRUE(harness->worker->startLastCopy());
  harness->worker->closeDatabase();
  waitUntil([&] { return harness->mirror->heldWrites() == 1; });
  harness->worker->shutdown();
  EXPECT_FALSE(harness->worker->lastCopy().settled);
  expectClosedClean(folder.file("vorn.db"));
}

}  // namespace
}  // namespace vorn::data
