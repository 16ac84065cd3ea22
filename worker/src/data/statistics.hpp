// The query planner's statistics (sqlite_stat1): SQLite chooses between a table's indexes
// by them, and without them it guesses from the shape of the query alone. They are kept the
// way SQLite recommends for a long-lived connection: PRAGMA optimize under a bounded
// analysis_limit (each index sampled by about that many rows, never read whole), which
// analyzes again only the tables whose statistics are missing or stale, at every open and
// after a large write. A file that has never been analyzed gets its first statistics by
// ANALYZE under the same bound (PRAGMA optimize on SQLite before 3.46 only looks at tables
// that this connection has already queried, so at an open it would never start).
//
// Both run between operations on the worker thread, outside any transaction; their cost
// is bounded by the analysis limit, not by the size of the shop.
#pragma once

#include <cstdint>

#include "data/database.hpp"

namespace vorn::data {

// The rows each index is sampled by when statistics are gathered.
inline constexpr int kAnalysisLimit = 1000;
// A command that changed at least this many rows is followed by PRAGMA optimize.
inline constexpr std::int64_t kLargeWriteRows = 10000;

// At an open (and after the file is replaced): the first statistics of a file that has
// none, then PRAGMA optimize. A failure is thrown on; the statistics only speed up reading.
void keepStatistics(Database& db);

// Follows the rows a connection has changed; after `kLargeWriteRows` of them since the
// last refresh, refresh() runs PRAGMA optimize.
class StatisticsKeeper {
 public:
  // The connection was (re)opened: its count of changes starts again.
  void attached(Database& db);
  // After a command: PRAGMA optimize when the rows changed since the last refresh make a
  // large write. Answers whether it ran.
  bool afterWrites(Database& db);

 private:
  std::int64_t changesAtRefresh_ = 0;
};

}  // namespace vorn::data
