// Written-table tracking: which tables the statements on the shop's connection have
// written since the last announcement, turned into change topics through the schema
// catalogue. Writes are seen by SQLite's pre-update hook, so every insert, update and
// delete of a row in the main database counts, whatever the statement's form (WITH
// clauses, upserts, trigger bodies, foreign-key actions) and whether or not its
// transaction later commits. A delete from a table also counts as a write of the tables
// its foreign keys change with it (cascade or set-null), followed transitively.
//
// One tracker lives as long as the worker and watches one connection at a time; it is
// used on the data worker thread only.
#pragma once

#include <sqlite3.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::data {

// The tables a delete from `table` also writes through foreign-key actions, each once, in
// the order the cascade is followed (depth first).
std::vector<std::string_view> deleteCascade(std::string_view table);

// The direct foreign-key actions: (deleted from, also written), as the schema declares them.
std::span<const std::pair<std::string_view, std::string_view>> deleteCascadeMap();

class WriteTracker {
 public:
  WriteTracker() = default;
  WriteTracker(const WriteTracker&) = delete;
  WriteTracker& operator=(const WriteTracker&) = delete;
  ~WriteTracker();

  // Starts watching `db` (and stops watching the previous connection). Throws
  // std::runtime_error when the linked SQLite has no pre-update hook.
  void watch(sqlite3* db);
  // Stops watching; the record is kept.
  void unwatch();

  // The topics of the tables written since the last call, in first-written order,
  // without repeats; empties the record.
  std::vector<std::string> takeWrittenTopics();

  // Notes a write the hook saw; public so that tests can drive the mapping directly.
  void noteWrite(std::string_view table, bool deleted);

 private:
  static void onPreUpdate(void* self, sqlite3* db, int op, const char* schema, const char* table,
                          sqlite3_int64, sqlite3_int64);
  void noteTable(std::string_view table);

  sqlite3* db_ = nullptr;
  std::vector<std::string_view> topics_;  // first-written order, no repeats
  std::string lastTable_;                 // the last table seen, to skip repeated lookups
  bool lastDeleted_ = false;
};

}  // namespace vorn::data
