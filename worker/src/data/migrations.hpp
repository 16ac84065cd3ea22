// The migration journal and the runner that brings a database's schema up to date.
// The journal is fixed at build time; the migration list is built from it and the
// embedded migration texts once, on first use, and is read-only afterwards. The runner
// functions take a raw SQLite connection and are called on the data worker thread only
// (the one thread that opens the shop's database); they never keep the connection.
//
// Migrations run before the kept tables' triggers exist: one that writes to the records a
// kept table is made from raises that table's rule in the same change (kept_table.hpp), or
// the table goes on answering from the records as they were.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::data {

// One entry of the journal: its position, format version, time (milliseconds since the
// Unix epoch, strictly increasing along the journal) and tag ("0007_organization_pos_mode").
struct JournalEntry {
  int idx;
  std::string_view version;
  std::int64_t when;
  std::string_view tag;
  bool breakpoints;
};

struct Journal {
  std::string_view version;
  std::string_view dialect;
  std::span<const JournalEntry> entries;
};

const Journal& migrationJournal();

// One migration ready to run: its statements in order, the journal time recorded in the
// bookkeeping table once it is applied, and the (always empty) hash written beside it.
struct Migration {
  std::string tag;
  std::vector<std::string> sql;
  bool breakpoints = true;
  std::int64_t when = 0;
  std::string hash;
};

// The marker line that separates the statements of one migration text.
inline constexpr std::string_view kStatementBreakpoint = "--> statement-breakpoint";

// The runner's own table: one row per applied migration; never part of any topic.
inline constexpr std::string_view kMigrationTable = "__vorn_migrations";

// Splits a migration text at every statement breakpoint. Comment lines stay with the
// statement that follows them.
std::vector<std::string> splitStatements(std::string_view text);

// The key of an entry's text in the embedded texts: "m" and the four-digit index.
std::string migrationKey(int idx);

// Builds the migration list for `entries`, in journal order. Throws std::runtime_error
// "Missing migration: {tag}" when an entry has no text.
std::vector<Migration> buildMigrationList(std::span<const JournalEntry> entries,
                                          const std::map<std::string, std::string_view>& texts);

// The build's list: every journal entry with its embedded text, built once.
const std::vector<Migration>& migrationList();

// The journal time of the newest migration of the build.
std::int64_t newestMigration();

// The largest journal time recorded in the database's bookkeeping table; nothing when the
// table does not exist or holds no row.
std::optional<std::int64_t> migrationNumber(sqlite3* db);

// How many migrations of `list` are newer than the database's migration number.
int pendingMigrations(sqlite3* db, std::span<const Migration> list);
int pendingMigrations(sqlite3* db);

// Applies every pending migration of `list` in one transaction: all land or none does.
// A failing statement rolls everything back and its SQLite error is thrown as
// std::runtime_error with SQLite's message.
void runMigrations(sqlite3* db, std::span<const Migration> list);
void runMigrations(sqlite3* db);

// The journal prefix that ends with the migration whose time is exactly `number`;
// nothing when no migration has that time.
std::optional<std::vector<Migration>> schemaAt(std::span<const Migration> list,
                                               std::int64_t number);
std::optional<std::vector<Migration>> schemaAt(std::int64_t number);

}  // namespace vorn::data
