#include "data/open_database.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "data/domain_error.hpp"
#include "data/migrations.hpp"
#include "data/worker_test_support.hpp"

namespace vorn::data {
namespace {

struct Road {
  std::vector<std::string> phases;
  nlohmann::json last;
  std::unique_ptr<Database> db;
};

Road openAt(const std::filesystem::path& path) {
  Road road;
  road.db = openDatabase(
      path,
      [&road](nlohmann::json phase) {
        road.phases.push_back(phase["phase"]);
        road.last = phase;
      },
      [](std::string_view) {});
  return road;
}

using Phases = std::vector<std::string>;

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A database file whose schema stops at the `count`-th migration.
void writeOlderDatabase(const std::filesystem::path& path, std::size_t count) {
  auto db = Database::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  std::span<const Migration> list = migrationList();
  runMigrations(db->raw(), list.first(count));
}

TEST(OpenDatabase, NewFileOpensAtTheNewestMigrationWithoutMigratingPhase) {
  test::TempFolder folder;
  auto path = folder.file("db") / "vorn.db";  // the folder does not exist yet either
  Road road = openAt(path);
  ASSERT_TRUE(road.db);
  EXPECT_EQ(road.phases, (Phases{"opening", "open"}));
  EXPECT_EQ(road.last, (nlohmann::json{{"phase", "open"}, {"recoveredFrom", nullptr}}));
  EXPECT_EQ(migrationNumber(road.db->raw()), newestMigration());
  EXPECT_EQ(road.db->pragmaValue("journal_mode"), Value(std::string("wal")));
  EXPECT_EQ(road.db->pragmaValue("locking_mode"), Value(std::string("exclusive")));
  EXPECT_EQ(road.db->pragmaValue("synchronous"), Value(std::int64_t{2}));
  EXPECT_EQ(road.db->pragmaValue("foreign_keys"), Value(std::int64_t{1}));
}

TEST(OpenDatabase, ExistingFilePhasesByMigrationNumber) {
  test::TempFolder folder;
  auto current = folder.file("current.db");
  openAt(current);  // made and closed again
  EXPECT_EQ(openAt(current).phases, (Phases{"opening", "open"}));

  auto older = folder.file("older.db");
  writeOlderDatabase(older, 20);
  Road road = openAt(older);
  EXPECT_EQ(road.phases, (Phases{"opening", "migrating", "open"}));
  ASSERT_TRUE(road.db);
  EXPECT_EQ(migrationNumber(road.db->raw()), newestMigration());
}

TEST(OpenDatabase, NewerDatabaseIsRefusedAndLeftUntouched) {
  test::TempFolder folder;
  auto path = folder.file("newer.db");
  {
    auto db = Database::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    runMigrations(db->raw());
    db->run("INSERT INTO __vorn_migrations (hash, created_at) VALUES ('', ?1)",
            newestMigration() + 1000);
  }
  std::string before = fileBytes(path);
  Road road = openAt(path);
  EXPECT_FALSE(road.db);
  EXPECT_EQ(road.phases, (Phases{"opening", "newer"}));
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_FALSE(std::filesystem::exists(path.string() + "-wal"));
}

TEST(OpenDatabase, DamagedFileIsReportedAndKept) {
  test::TempFolder folder;
  auto path = folder.file("damaged.db");
  std::string garbage(8192, 'x');
  std::ofstream(path, std::ios::binary) << garbage;
  Road road = openAt(path);
  EXPECT_FALSE(road.db);
  EXPECT_EQ(road.phases, (Phases{"opening", "damaged"}));
  EXPECT_EQ(fileBytes(path), garbage);
}

TEST(OpenDatabase, UnopenableFileEndsInStorageError) {
  test::TempFolder folder;
  std::ofstream(folder.file("not-a-folder")) << "x";
  Road road = openAt(folder.file("not-a-folder") / "vorn.db");
  EXPECT_FALSE(road.db);
  EXPECT_EQ(road.phases, (Phases{"opening", "storageError"}));
  EXPECT_EQ(road.last["text"], kStorageFailedText);
}

TEST(OpenDatabase, StorageTextByFailure) {
  struct Case {
    std::exception_ptr error;
    std::string_view text;
  };
  const Case cases[] = {
      {std::make_exception_ptr(SqliteError(SQLITE_FULL, "database or disk is full")),
       kDiskFullText},
      {std::make_exception_ptr(SqliteError(SQLITE_IOERR_WRITE, "disk I/O error")), kDiskFullText},
      {std::make_exception_ptr(SqliteError(SQLITE_CANTOPEN, "unable to open")), kStorageFailedText},
      {std::make_exception_ptr(DomainError("db.unsafe_settings")), kStorageFailedText},
      {std::make_exception_ptr(std::runtime_error("SQLITE_FULL")), kStorageFailedText},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(storageErrorPhase(c.error),
              (nlohmann::json{{"phase", "storageError"}, {"text", c.text}}));
  }
}

}  // namespace
}  // namespace vorn::data
