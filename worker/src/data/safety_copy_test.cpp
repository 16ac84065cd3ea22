#include "data/safety_copy.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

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
  EXPECT_EQ(harness->mirror->writeCalls, 1);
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
  EXPECT_EQ(harness->mirror->writeCalls, 1);
  // The failed timed copy is tried again later, not left for the close.
  EXPECT_EQ(harness->timers.armed(), 1u);
  advance(120000);
  EXPECT_EQ(harness->mirror->writeCalls, 2);
  EXPECT_EQ(notices(), (std::vector<json>{{{"id", "mirror-failed"}, {"raised", true}}}));

  harness->mirror->failWrites = false;
  advance(120000);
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

TEST_F(SafetyCopy, FinalCopyTakesTheLastChangeAndShutdownClosesCleanly) {
  EXPECT_TRUE(harness->worker->finalCopy());  // nothing changed: nothing to copy
  EXPECT_EQ(harness->mirror->writeCalls, 0);
  run("rename", {{"name", "Last sale"}});
  EXPECT_TRUE(harness->worker->finalCopy());
  EXPECT_EQ(harness->mirror->writeCalls, 1);
  harness->worker->shutdown();
  auto path = folder.file("vorn.db");
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
  auto db = Database::open(path.string(), SQLITE_OPEN_READONLY);
  EXPECT_EQ(db->get("SELECT name FROM organization")->get<std::string>(0), "Last sale");
}

}  // namespace
}  // namespace vorn::data
