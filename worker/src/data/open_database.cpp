#include "data/open_database.hpp"

#include <system_error>

#include "data/domain_error.hpp"
#include "data/error_record.hpp"
#include "data/migrations.hpp"
#include "data/sqlite_error.hpp"

namespace vorn::data {

namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;

nlohmann::json phase(std::string_view name) { return {{"phase", name}}; }

std::string readText(const Value& value) {
  if (auto* text = std::get_if<std::string>(&value)) return *text;
  return std::string();
}

std::int64_t readInteger(const Value& value) {
  if (auto* number = std::get_if<std::int64_t>(&value)) return *number;
  return -1;
}

// Applies the settings, runs the pending migrations and reports `open`. `quiet` is set
// for a file created empty, which shows no migrating phase although every migration runs.
std::unique_ptr<Database> openForUse(std::unique_ptr<Database> db, const PhaseReport& report,
                                     bool quiet) {
  if (!quiet && pendingMigrations(db->raw()) > 0) report(phase("migrating"));
  safePragmas(*db);
  runMigrations(db->raw());
  report({{"phase", "open"}, {"recoveredFrom", nullptr}});
  return db;
}

}  // namespace

bool isStorageError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const SqliteError& sqlite) {
    return sqlite.code().starts_with("SQLITE_FULL") || sqlite.code().starts_with("SQLITE_IOERR");
  } catch (...) {
    return false;
  }
}

nlohmann::json storageErrorPhase(std::exception_ptr error) {
  return {{"phase", "storageError"},
          {"text", isStorageError(error) ? kDiskFullText : kStorageFailedText}};
}

bool checkIntegrity(Database& db) {
  try {
    db.pragma("locking_mode = EXCLUSIVE");
    std::vector<Row> rows = db.pragma("integrity_check");
    return rows.size() == 1 && rows.front().size() == 1 && readText(rows.front().value(0)) == "ok";
  } catch (...) {
    if (isStorageError(std::current_exception())) throw;
    return false;
  }
}

void safePragmas(Database& db) {
  db.pragma("locking_mode = EXCLUSIVE");
  db.pragma("journal_mode = WAL");
  db.pragma("synchronous = FULL");
  db.pragma("foreign_keys = ON");
  std::int64_t foreignKeys = readInteger(db.pragmaValue("foreign_keys"));
  std::int64_t synchronous = readInteger(db.pragmaValue("synchronous"));
  std::string journalMode = readText(db.pragmaValue("journal_mode"));
  std::string locking = readText(db.pragmaValue("locking_mode"));
  if (foreignKeys != 1 || synchronous != 2 || journalMode != "wal" || locking != "exclusive") {
    nlohmann::json readBack = {{"foreignKeys", foreignKeys},
                               {"synchronous", synchronous},
                               {"journalMode", journalMode},
                               {"locking", locking}};
    throw DomainError("db.unsafe_settings", "The database settings could not be made safe",
                      readBack.dump());
  }
}

std::unique_ptr<Database> openDatabase(const std::filesystem::path& path, const PhaseReport& report,
                                       const LogLine& log) {
  report(phase("opening"));
  try {
    std::error_code missing;
    if (!std::filesystem::exists(path, missing)) {
      // No mirror store exists yet to restore from, so a missing file starts a new shop.
      if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
      auto db = Database::open(path.string(), kOpenFlags | SQLITE_OPEN_CREATE);
      return openForUse(std::move(db), report, /*quiet=*/true);
    }

    auto db = Database::open(path.string(), kOpenFlags);
    if (!checkIntegrity(*db)) {
      db.reset();
      // Without a mirror store there is no copy to keep the damaged bytes in, and so no
      // way to restore one: the file is left exactly as it is.
      report(phase("damaged"));
      return nullptr;
    }
    // Read before the settings are applied: a database made by a newer build is never
    // used, migrated or replaced, and not even switched to WAL, so its file stays as it is.
    std::optional<std::int64_t> number = migrationNumber(db->raw());
    if (number && *number > newestMigration()) {
      db.reset();
      report(phase("newer"));
      return nullptr;
    }
    return openForUse(std::move(db), report, /*quiet=*/false);
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    log("The database could not be opened: " + describeError(error));
    report(storageErrorPhase(error));
    return nullptr;
  }
}

}  // namespace vorn::data
