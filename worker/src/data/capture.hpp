// Change capture for online sync: the list of synced tables (their keys and the columns
// that stay on this PC) and the capture triggers built from it. Each synced table carries
// three AFTER triggers, sync_ins_<table>, sync_upd_<table> and sync_del_<table>, which note
// changed records and columns in sync_outbox while sync_state.record is 1.
//
// The migration texts never spell those triggers out. A migration names the tables whose
// triggers it (re)makes with a capture directive, a statement of its own made only of
// comment lines, one of which reads
//
//     -- capture: payment, cctv_event
//
// (table names separated by commas or spaces). When the migration runner applies that
// statement, expandMigrationStatement turns it into the DROP/CREATE statements of the
// named tables' triggers, built from each table's columns as they are at that point
// (PRAGMA table_info). The runner must therefore expand a statement only after the
// statements before it have run. A migration that adds a column to a synced table ends
// with a directive for that table, so the triggers list the new column too.
//
// Everything here is stateless apart from the constant table list; the functions that take
// a database run on the worker thread that owns it (the migration runner, the sync run).
#pragma once

#include <sqlite3.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::data {

// One synced table: its name, the columns of its record key in key order, and the columns
// local to each PC (never noted by the update trigger, never sent).
struct SyncTable {
  std::string_view name;
  std::span<const std::string_view> key;
  std::span<const std::string_view> localColumns;

  bool compositeKey() const { return key.size() > 1; }
  bool isLocal(std::string_view column) const;
};

// The synced tables, parents before children (the order in which arriving records are
// applied; removals go in reverse order).
std::span<const SyncTable> syncTableSpec();

// The table of that name, or null when it is not synced.
const SyncTable* findSyncTable(std::string_view name);

// SQL text of a row's record id inside a trigger: `row` is "NEW" or "OLD". The id is the
// `id` column, or the key columns joined with '|', an absent (null) part counting as the
// empty text, so that a null key part never leaves the outbox a null record id.
std::string recordIdSql(const SyncTable& table, std::string_view row);

// The statements that drop and re-create the three capture triggers of `table` from the
// columns it has in `db` now. Throws std::runtime_error when the table does not exist.
std::vector<std::string> captureTriggerSql(sqlite3* db, const SyncTable& table);

// Expands one statement of a migration text. A capture directive becomes the statements
// it stands for; any other statement is returned unchanged as the only element. A
// directive that names a table outside the list, or a statement that mixes a directive
// with SQL, throws std::runtime_error (a fault of the migration text, which fails the
// migration and rolls it back).
std::vector<std::string> expandMigrationStatement(sqlite3* db, std::string_view statement);

}  // namespace vorn::data
