/*
 * Drives a data worker through the ways of opening a shop's database and checks the phases it
 * posts, the copies kept and the bytes left on disk. A typical case prepares a file and some
 * mirror copies, posts "start", waits for the last expected phase, then compares the whole phase
 * list. The worker is stopped before the file is read from outside, because an open file database
 * is held under an exclusive lock. Further cases cover replacing the data in use, the pool's file
 * handling, the storage error texts and the image a new shop starts from.
 */
#include "data/open_database.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "data/domain_error.hpp"
#include "data/migrations.hpp"
#include "data/prepared_new_shop.hpp"
#include "testing/mirror_stand_in.hpp"
#include "data/topics.hpp"
#include "testing/worker_support.hpp"

namespace vorn::data {
namespace {

using json = nlohmann::json;
namespace asio = boost::asio;
using Phases = std::vector<std::string>;

// Binary mode keeps the bytes as they are, so two results can be compared for "file untouched". A
// file that cannot be opened reads as an empty string, the same as a file of 0 bytes.
std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A shop whose organization is called `name`, as a mirror copy would hold it; `newer`
// marks it as made by a build with a later migration.
Bytes shopImage(const vorn::test::TestFolder& folder, const std::string& name, bool newer = false) {
  // The working file carries the shop's name, so images made in one folder stay apart only while
  // their names differ.
  auto path = folder.file("image-" + name + ".db");
  auto db = test::openShop(path);
  db->run("UPDATE organization SET name = ?1", name);
  if (newer) {
    // The number in `created_at` is what marks the image as newer: it lies 1000 above the newest
    // this build knows, and checkMirrorCopy answers newer for any number above that.
    db->run("INSERT INTO __vorn_migrations (hash, created_at) VALUES ('', ?1)",
            newestMigration() + 1000);
  }
  return exportDatabaseBytes(*db);
}

// Opens read-only, so a missing file is not created by the look at it. Callers stop the worker
// first. The oldest organization row counts, as it does for the context's orgId.
std::string shopName(const std::filesystem::path& path) {
  auto db = Database::open(path.string(), SQLITE_OPEN_READONLY);
  return db->get("SELECT name FROM organization ORDER BY created_at LIMIT 1")->get<std::string>(0);
}

// A shop file on disk whose third page is overwritten with garbage.
void writeDamagedShop(const std::filesystem::path& path) {
  test::openShop(path).reset();  // closed: the log is checkpointed into the file
  // `in` together with `out` opens the existing file without truncating it; `out` alone would
  // empty it first.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  // With pages of 4096 bytes the third page starts at 2 * 4096 = 8192. The header on the first
  // page stays whole, so the file still looks like a SQLite database and the integrity check has
  // to find the damage.
  file.seekp(2 * 4096);
  std::string garbage(4096, '\x5a');
  file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// Operations that exist only for these tests.
Area replaceArea() {
  // A command that swaps the database and a query that reads the shop's name, so a test can see
  // through replies alone which database is attached.
  return Area{"replace",
              {{"replaceWith",
                OperationKind::kCommand,
                {},
                false,
                "",
                "puts the given bytes in place of the database",
                AsyncRun([](OperationContext& ctx, json args) -> asio::awaitable<json> {
                  const auto& binary = args.at("bytes").get_binary();
                  ctx.replaceDatabase(Bytes(binary.begin(), binary.end()));
                  // The context is asked for its database again after the swap, so the reply
                  // carries the name held in the new bytes. When the replacement throws, this line
                  // is not reached and the reply is the error.
                  co_return json(ctx.db().get("SELECT name FROM organization")->get<std::string>(0));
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

TEST(RecoveryLadder, MissingFileIsRestoredFromTheNewestGoodCopyAndAnnounced) {
  vorn::test::TestFolder folder;
  auto path = folder.file("db") / "vorn.db";
  test::MirrorHarness harness(path, {replaceArea()});
  harness.mirror->add(shopImage(folder, "Oldest"), newestMigration());
  // Copies are added oldest first. This middle one is kept in `good` because the newest will be
  // unreadable, so its time is the one expected in `recoveredFrom`.
  json good = harness.mirror->add(shopImage(folder, "Second"), newestMigration());
  json unreadable = harness.mirror->add(shopImage(folder, "Newest"), newestMigration());
  harness.mirror->unreadable.insert(unreadable["name"].get<std::string>());

  // Posted before "start" on purpose: the query has to wait until a database is attached, which
  // lets the test check that the announcement goes out ahead of its reply.
  harness.post({{"kind", "query"}, {"id", 1}, {"name", "shopName"}, {"args", nullptr}});
  harness.post({{"kind", "start"}});
  harness.waitForReply(1);
  EXPECT_EQ(harness.phases(), (Phases{"opening", "recovering", "open"}));
  json open = harness.messagesOf("state").back()["state"];
  EXPECT_EQ(open["recoveredFrom"], good["time"]);
  // One announcement of every topic, before any reply.
  auto all = harness.waitFor([](const auto&) { return true; });
  // Places 4 and 5 are read below, hence the minimum of six messages. The fixed places pin the
  // order: the announcement of every topic comes directly before the reply to the query that was
  // waiting.
  std::vector<std::string> topics(allTopics().begin(), allTopics().end());
  ASSERT_GE(all.size(), 6u);
  EXPECT_EQ(all[4], (json{{"kind", "changed"}, {"topics", topics}}));
  EXPECT_EQ(all[5], (json{{"kind", "reply"}, {"id", 1}, {"ok", true}, {"value", "Second"}}));
  harness.worker.reset();
  EXPECT_EQ(shopName(path), "Second");
}

// A damaged shop file whose mirror store holds one good copy of the shop "Copied".
struct DamagedShop {
  // The order of these members matters. Each initializer uses the ones above it, and the file must
  // be damaged before the harness is built on it; destruction runs backwards, so the harness goes
  // before the folder.
  vorn::test::TestFolder folder;
  std::filesystem::path path = folder.file("vorn.db");
  // The comma operator runs the write first and yields the bytes read afterwards, so `damaged`
  // holds the file with its garbage page.
  std::string damaged = (writeDamagedShop(path), fileBytes(path));
  test::MirrorHarness harness{path};
  json copy = harness.mirror->add(shopImage(folder, "Copied"), newestMigration());

  // Stops the worker; answers the shop name of the file it left.
  std::string nameLeft() {
    harness.worker.reset();
    return shopName(path);
  }
};

TEST(RecoveryLadder, DamagedFileIsKeptForSupportThenTheCopyRestored) {
  DamagedShop shop;
  test::MirrorHarness& harness = shop.harness;
  harness.post({{"kind", "start"}});
  harness.waitForPhase("open");
  EXPECT_EQ(harness.phases(), (Phases{"opening", "recovering", "open"}));
  ASSERT_EQ(harness.mirror->damaged.size(), 1u);
  // Equal bytes, garbage page included, show that the file was handed over before the copy took
  // its place.
  EXPECT_EQ(std::string(harness.mirror->damaged[0].begin(), harness.mirror->damaged[0].end()),
            shop.damaged);
  EXPECT_EQ(shop.nameLeft(), "Copied");
  // The replacement goes through a temporary file beside the database, which the rename must have
  // consumed.
  EXPECT_FALSE(std::filesystem::exists(shop.path.string() + ".new"));
}

TEST(RecoveryLadder, OutcomesByCopies) {
  struct Case {
    std::string id;
    bool fileDamaged;            // else the file is missing
    std::vector<std::string> copies;  // oldest first: a name, "newer:" name, or "bad"
    Phases phases;
    std::string restored;        // the shop name after opening, when it opens
  };
  // Copies are tried newest first. With only newer ones the ladder ends in "newer", but a single
  // bad copy among them turns the end into "noCopy", as {"bad", "newer:A"} shows. A missing file
  // without any copy is a first start, so "recovering" is not reported at all.
  const Case cases[] = {
      {"newer copy skipped", false, {"Good", "newer:Later"}, {"opening", "recovering", "open"}, "Good"},
      {"only newer copies", false, {"newer:A", "newer:B"}, {"opening", "recovering", "newer"}, ""},
      {"newer and bad copies", true, {"bad", "newer:A"}, {"opening", "recovering", "noCopy"}, ""},
      {"only bad copies", false, {"bad", "bad"}, {"opening", "recovering", "noCopy"}, ""},
      {"damaged file, no copy", true, {}, {"opening", "recovering", "noCopy"}, ""},
      {"missing file, no copy", false, {}, {"opening", "open"}, "My business"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    vorn::test::TestFolder folder;
    auto path = folder.file("vorn.db");
    if (c.fileDamaged) writeDamagedShop(path);
    test::MirrorHarness harness(path);
    for (const std::string& copy : c.copies) {
      if (copy == "bad") {
        // 4096 bytes of 0x41 have no SQLite header, so the copy is bad by its content although its
        // entry carries the current migration number.
        harness.mirror->add(Bytes(4096, 0x41), newestMigration());
      } else if (copy.starts_with("newer:")) {
        // Six characters are the length of "newer:", so "newer:Later" makes a shop named "Later".
        harness.mirror->add(shopImage(folder, copy.substr(6), true), newestMigration() + 1000);
      } else {
        harness.mirror->add(shopImage(folder, copy), newestMigration());
      }
    }
    harness.post({{"kind", "start"}});
    harness.waitForPhase(c.phases.back());
    EXPECT_EQ(harness.phases(), c.phases);
    harness.worker.reset();
    // An empty name stands for a ladder that ended without an open database, so there is no shop
    // name to compare.
    if (!c.restored.empty()) { EXPECT_EQ(shopName(path), c.restored); }
  }
}

// A file that holds no shop never becomes an empty shop while a copy of one exists.
TEST(RecoveryLadder, FileWithoutAShopIsTreatedAsDamagedWhenCopiesExist) {
  struct Case {
    std::string id;
    std::function<void(const std::filesystem::path&)> makeFile;
    bool withCopy;
    bool saveFails;
    Phases phases;
    std::string nameAfter;  // the shop name the file holds afterwards; empty: file untouched
  };
  auto empty = [](const std::filesystem::path& path) { std::ofstream(path, std::ios::binary); };
  auto tablesOnly = [](const std::filesystem::path& path) {
    auto db = Database::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A sound SQLite file with an organization table but no row in it and no migration records. It
    // would pass an integrity check, so the ladder must look at more than that to see that it
    // holds no shop.
    db->run("CREATE TABLE organization (id TEXT PRIMARY KEY, name TEXT)");
  };
  // Migrated, with its organization row gone: the bookkeeping says it is a shop.
  auto migratedNoOrganization = [](const std::filesystem::path& path) {
    auto db = test::openShop(path);
    // With foreign keys enforced, rows that refer to the organization could block the delete below
    // or be deleted along with it.
    db->run("PRAGMA foreign_keys = OFF");
    db->run("DELETE FROM organization");
  };
  // The last case is the counterpart of the others: its migration records make it a shop, so it
  // opens as it is and gets a new organization named "My business" instead of being replaced by
  // "Copied".
  const Case cases[] = {
      {"0 bytes, a copy", empty, true, false, {"opening", "recovering", "open"}, "Copied"},
      {"tables only, a copy", tablesOnly, true, false, {"opening", "recovering", "open"}, "Copied"},
      {"0 bytes, bytes not kept", empty, true, true, {"opening", "damaged"}, ""},
      {"0 bytes, no copy", empty, false, false, {"opening", "open"}, "My business"},
      {"a shop, a copy", migratedNoOrganization, true, false, {"opening", "open"}, "My business"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    vorn::test::TestFolder folder;
    auto path = folder.file("vorn.db");
    c.makeFile(path);
    // Read before the harness exists, so it is the state no worker has touched.
    std::string before = fileBytes(path);
    test::MirrorHarness harness(path);
    harness.mirror->failSaveDamaged = c.saveFails;
    if (c.withCopy) harness.mirror->add(shopImage(folder, "Copied"), newestMigration());
    harness.post({{"kind", "start"}});
    harness.waitForPhase(c.phases.back());
    EXPECT_EQ(harness.phases(), c.phases);
    // Only the cases restored from the copy hand over the old file. Even a file of 0 bytes counts
    // as one kept entry, with nothing in it.
    if (c.phases.back() == "open" && c.withCopy && c.nameAfter == "Copied") {
      ASSERT_EQ(harness.mirror->damaged.size(), 1u);
      EXPECT_EQ(std::string(harness.mirror->damaged[0].begin(), harness.mirror->damaged[0].end()),
                before);
    }
    harness.worker.reset();
    if (c.nameAfter.empty()) {
      EXPECT_EQ(fileBytes(path), before);
    } else {
      EXPECT_EQ(shopName(path), c.nameAfter);
    }
  }
}

TEST(RecoveryLadder, UnkeptDamageWaitsForTheUsersChoice) {
  DamagedShop shop;
  test::MirrorHarness& harness = shop.harness;
  harness.mirror->failSaveDamaged = true;
  harness.post({{"kind", "start"}});
  harness.waitForPhase("damaged");
  EXPECT_EQ(fileBytes(shop.path), shop.damaged);  // not touched while no copy of it is kept
  // The choice runs the ladder again from "opening". Saving would still fail, but `recoverAnyway`
  // skips that step, so the second round goes straight to "recovering" and `damaged` stays empty.
  harness.post({{"kind", "choose"}, {"choice", "recoverAnyway"}});
  harness.waitForPhase("open");
  EXPECT_EQ(harness.phases(), (Phases{"opening", "damaged", "opening", "recovering", "open"}));
  EXPECT_TRUE(harness.mirror->damaged.empty());
  EXPECT_EQ(shop.nameLeft(), "Copied");
}

TEST(RecoveryLadder, StartEmptySetsTheCopiesAsideFirst) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  writeDamagedShop(path);
  test::MirrorHarness harness(path);
  // The only copy is bad, which brings the ladder to "noCopy", where the user may choose to start
  // empty.
  harness.mirror->add(Bytes(4096, 0x41), newestMigration());
  harness.post({{"kind", "start"}});
  harness.waitForPhase("noCopy");
  harness.post({{"kind", "choose"}, {"choice", "startEmpty"}});
  harness.waitForPhase("open");
  // The second round has no "recovering": with the old copies set aside and the file removed, it
  // runs like a first start.
  EXPECT_EQ(harness.phases(), (Phases{"opening", "recovering", "noCopy", "opening", "open"}));
  EXPECT_EQ(harness.messagesOf("state").back()["state"]["recoveredFrom"], nullptr);
  EXPECT_EQ(harness.mirror->setAside.size(), 1u);
  EXPECT_EQ(harness.mirror->copies(), 0u);
  harness.worker.reset();
  EXPECT_EQ(shopName(path), "My business");
}

TEST(RecoveryLadder, NewerFileIsRefusedAndLeftUntouched) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  {
    Bytes image = shopImage(folder, "Future", true);
    // Written through the pool as raw bytes, so no migration or setting of this build touches the
    // file before the worker does.
    DatabasePool(path).replace(image);
  }
  std::string before = fileBytes(path);
  test::MirrorHarness harness(path);
  harness.post({{"kind", "start"}});
  harness.waitForPhase("newer");
  EXPECT_EQ(harness.phases(), (Phases{"opening", "newer"}));
  EXPECT_EQ(fileBytes(path), before);
  // Switching to WAL would rewrite the file's header and create this side file, so the refusal has
  // to come before the safe settings are applied.
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
}

TEST(RecoveryLadder, OlderFileIsMigrated) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  {
    auto db = Database::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Only the first 20 migrations run, which leaves the later ones pending. The block closes the
    // handle before the worker opens the same file.
    runMigrations(db->raw(), std::span<const Migration>(migrationList()).first(20));
  }
  test::MirrorHarness harness(path);
  harness.post({{"kind", "start"}});
  harness.waitForPhase("open");
  EXPECT_EQ(harness.phases(), (Phases{"opening", "migrating", "open"}));
}

TEST(ReplaceDatabase, NewBytesReplaceTheDataAndBadBytesPutItBack) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  test::MirrorHarness harness(path, {replaceArea()});
  harness.post({{"kind", "start"}});
  harness.waitForPhase("open");
  harness.command(1, "replaceWith", {{"bytes", json::binary(shopImage(folder, "Restored"))}});
  EXPECT_EQ(harness.waitForReply(1)["value"], "Restored");

  Bytes bad(8192, 0);
  // Copies 16 bytes: the 15 characters and the terminating zero that make up SQLite's file
  // signature. The start looks right while the rest is zeros, so the refusal has to come from
  // checking the content.
  std::copy_n("SQLite format 3", 16, bad.begin());
  harness.command(2, "replaceWith", {{"bytes", json::binary(bad)}});
  json refused = harness.waitForReply(2);
  EXPECT_EQ(refused["error"]["code"], "backup.restore_failed");
  // Asks again after the refusal: the answer must still be "Restored", which shows that the data
  // in use was put back and is open.
  harness.post({{"kind", "query"}, {"id", 3}, {"name", "shopName"}, {"args", nullptr}});
  EXPECT_EQ(harness.waitForReply(3)["value"], "Restored");
}

TEST(DatabasePool, ReplaceRemovesTheSideFilesAndLeavesNoTemporaryFile) {
  vorn::test::TestFolder folder;
  auto path = folder.file("vorn.db");
  // SQLite could replay a log left beside the database into it, so the old side file has to be
  // gone before the new bytes arrive.
  std::ofstream(path.string() + "-wal") << "an old log that must never meet the new file";
  std::ofstream(path.string() + ".new") << "a leftover of a crash";
  Bytes image = shopImage(folder, "Replaced");
  DatabasePool(path).replace(image);
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));
  EXPECT_EQ(fileBytes(path), std::string(image.begin(), image.end()));
  EXPECT_EQ(shopName(path), "Replaced");
}

TEST(OpenDatabase, StorageTextByFailure) {
  struct Case {
    std::exception_ptr error;
    std::string_view text;
  };
  // The kind of error decides, not its message: a runtime_error that merely says "SQLITE_FULL"
  // gets the general text. A DomainError counts as a full disk when its code is the one in
  // kQuotaExceeded.
  const Case cases[] = {
      {std::make_exception_ptr(SqliteError(SQLITE_FULL, "database or disk is full")),
       kDiskFullText},
      {std::make_exception_ptr(SqliteError(SQLITE_IOERR_WRITE, "disk I/O error")), kDiskFullText},
      {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())), kDiskFullText},
      {std::make_exception_ptr(DomainError("QuotaExceededError", "No space left on device")),
       kDiskFullText},
      {std::make_exception_ptr(SqliteError(SQLITE_CANTOPEN, "unable to open")), kStorageFailedText},
      {std::make_exception_ptr(DomainError("db.unsafe_settings")), kStorageFailedText},
      {std::make_exception_ptr(std::runtime_error("SQLITE_FULL")), kStorageFailedText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storageErrorPhase(c.error),
              (nlohmann::json{{"phase", "storageError"}, {"text", c.text}}));
  }
}

TEST(OpenDatabase, UnopenableFileEndsInStorageError) {
  vorn::test::TestFolder folder;
  // A plain file stands where the database's folder should be, so the folder can neither be used
  // nor created. That is not one of the disk failures, hence the general text.
  std::ofstream(folder.file("not-a-folder")) << "x";
  test::MirrorHarness harness(folder.file("not-a-folder") / "vorn.db");
  harness.post({{"kind", "start"}});
  auto all = harness.waitForPhase("storageError");
  EXPECT_EQ(harness.phases(), (Phases{"opening", "storageError"}));
  EXPECT_EQ(harness.messagesOf("state").back()["state"]["text"], kStorageFailedText);
}

}  // namespace
}  // namespace vorn::data

namespace vorn::data {
namespace {

// A first start writes the new shop's database as one image, made when the program was
// built (preparedNewShop) or by the worker before the page asked; either way the file must
// hold exactly what running the migrations on a new file makes of it.
class NewShop : public ::testing::TestWithParam<bool> {};

TEST_P(NewShop, TheImageHoldsWhatTheMigrationsMakeOfANewFile) {
  const bool prepared = GetParam();
  vorn::test::TestFolder folder;
  auto path = folder.file("db") / "vorn.db";
  {
    // An empty span means no prepared image is given, so the worker makes its own. Both ways must
    // report the same phases, without "migrating".
    test::MirrorHarness harness(path, {},
                                prepared ? preparedNewShop() : std::span<const std::uint8_t>());
    harness.post({{"kind", "start"}});
    harness.waitForPhase("open");
    EXPECT_EQ(harness.phases(), (Phases{"opening", "open"}));
    // Ends the worker before the file is opened below for comparison.
    harness.worker->shutdown();
  }
  // Migrated on the file itself, with the organization the worker adds at open.
  auto direct = test::openShop(folder.file("direct.db"));
  auto made = Database::open(path.string(), SQLITE_OPEN_READONLY);

  auto dump = [](Database& db, const std::string& sql) {
    json rows = json::array();
    for (const Row& row : db.all(sql)) rows.push_back(row.toJson());
    return rows;
  };
  // Leaves out SQLite's own objects. Sorting by type and name makes the two dumps comparable
  // whatever order the objects were created in.
  const std::string schema =
      "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
      "ORDER BY type, name";
  // Ordered by rowid, so the comparison covers the order in which the migrations were recorded as
  // well as their hashes and numbers.
  const std::string journal =
      "SELECT hash, created_at FROM \"" + std::string(kMigrationTable) + "\" ORDER BY rowid";
  json madeSchema = dump(*made, schema);
  // Guards the comparison below, which two empty dumps would also pass.
  ASSERT_GT(madeSchema.size(), 100u);
  EXPECT_EQ(madeSchema, dump(*direct, schema));
  EXPECT_EQ(dump(*made, journal), dump(*direct, journal));
  EXPECT_EQ(migrationNumber(made->raw()), newestMigration());
  // WAL mode is stored in the file itself, so this read-only connection sees what the worker set.
  EXPECT_EQ(made->pragmaValue("journal_mode"), Value(std::string("wal")));
  // The migrations' seed rows are there too.
  for (const json& object : madeSchema) {
    // The schema dump also lists indexes and other objects, which have no rows of their own to
    // count.
    if (object["type"] != "table") continue;
    std::string table = object["name"];
    std::string count = "SELECT count(*) FROM \"" + table + "\"";
    // Compares the number of rows, not their content, since each database got its organization row
    // in a separate run.
    EXPECT_EQ(made->get(count)->get<std::int64_t>(0), direct->get(count)->get<std::int64_t>(0))
        << table;
  }
}

INSTANTIATE_TEST_SUITE_P(Image, NewShop, ::testing::Bool(), [](const auto& info) {
  return info.param ? std::string("PreparedAtBuild") : std::string("MadeAtStart");
});

// The image built into the program is this build's: byte for byte what the worker would
// make of its migrations now, so a migration added later cannot be left out of it.
TEST(NewShopImage, ThePreparedImageIsThisBuildsMigrations) {
  auto made = newShopImage();
  // newShopImage answers with an empty image when it fails; without this stop, an empty prepared
  // image would then pass as equal.
  ASSERT_FALSE(made.empty());
  auto prepared = preparedNewShop();
  // The form with both ends given also compares the lengths, so an image that is only the
  // beginning of the other does not pass.
  EXPECT_TRUE(std::equal(made.begin(), made.end(), prepared.begin(), prepared.end()))
      << "made " << made.size() << " bytes, prepared " << prepared.size();
}

}  // namespace
}  // namespace vorn::data
