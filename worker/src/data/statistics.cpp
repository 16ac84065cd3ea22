#include "data/statistics.hpp"

#include <sqlite3.h>

#include <string>

namespace vorn::data {

namespace {

void boundAnalysis(Database& db) {
  db.exec("PRAGMA analysis_limit = " + std::to_string(kAnalysisLimit));
}

bool hasStatistics(Database& db) {
  return static_cast<bool>(
      db.get("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'sqlite_stat1'"));
}

}  // namespace

void keepStatistics(Database& db) {
  if (db.inTransaction()) return;
  boundAnalysis(db);
  if (!hasStatistics(db)) db.exec("ANALYZE");
  // 0x10002: analyze what needs it, checking every table (SQLite 3.46 and later; earlier
  // versions check the tables this connection has used).
  db.exec("PRAGMA optimize = 0x10002");
}

void StatisticsKeeper::attached(Database& db) { changesAtRefresh_ = sqlite3_total_changes64(db.raw()); }

bool StatisticsKeeper::afterWrites(Database& db) {
  const std::int64_t changes = sqlite3_total_changes64(db.raw());
  if (changes - changesAtRefresh_ < kLargeWriteRows || db.inTransaction()) return false;
  changesAtRefresh_ = changes;
  boundAnalysis(db);
  db.exec("PRAGMA optimize");
  return true;
}

}  // namespace vorn::data
