// What the sync run's apply, join and push share about one record of a synced table: its
// columns, its key, values between JSON and SQLite, the picture prefixes, the PC-local
// settings keys, and triggers kept aside while rows are written. Table and column names
// come from the synced table list or the table's own schema, never from what arrives.
// Worker thread only, on the caller's transaction.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/capture.hpp"
#include "data/database.hpp"

namespace vorn::areas::sync {

std::string quotedName(std::string_view name);

// The columns of `table` in schema order (cached for the life of the object).
class TableColumns {
 public:
  const std::vector<std::string>& of(data::Database& db, std::string_view table);
  bool has(data::Database& db, std::string_view table, std::string_view column);

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> columns_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> sets_;
};

// Key column values of a record id, split at '|' (the parts of a composite key).
std::vector<std::string> splitRecordId(const data::SyncTable& table, const std::string& rid);
// "a = ?n AND b = ?n+1" over the key columns, and their values.
std::string keyWhere(const data::SyncTable& table, int firstParam);

// The local row of a record as a JSON object (null when absent), with its rowid under "_rowid".
nlohmann::json readRecord(data::Database& db, const data::SyncTable& table, const std::string& rid);

// Whether a JSON value can be stored as it is: null, text, number, boolean.
bool isScalar(const nlohmann::json& value);
// A stored value equals an arriving one: null equals null, a boolean equals 0 or 1.
bool sameValue(const nlohmann::json& local, const nlohmann::json& arriving);

// Binds JSON values as statement parameters; the JSON must outlive the call.
data::Param toParam(const nlohmann::json& value);
data::RunResult runWithValues(data::Database& db, const std::string& sql, const std::vector<nlohmann::json>& values);

// Picture columns of the synced tables.
bool isPictureColumn(std::string_view table, std::string_view column);
// Every occurrence of `from` replaced by `to`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);

// organization.settings text without the PC-local keys (null or unreadable text as it is).
nlohmann::json withoutLocalKeys(const nlohmann::json& settingsText);
// Arriving settings text: its shared keys and the local keys of `localText`.
nlohmann::json mergeSettings(const nlohmann::json& arrivingText, const nlohmann::json& localText);

// Triggers dropped for a while and made again from the SQL they were made with.
class SetAsideTriggers {
 public:
  // Drops the triggers whose name matches (LIKE) `namePattern` or that are BEFORE `event`
  // triggers (event "DELETE" or "UPDATE"; empty for none) of `table` (empty for every table).
  void drop(data::Database& db, std::string_view table, std::string_view event);
  void dropAll(data::Database& db);
  // Makes every dropped trigger again, in the order they were dropped.
  void restore(data::Database& db);
  ~SetAsideTriggers() = default;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;  // name, sql
};

// Batch quantities worked out again from their moves that are not voided.
void recomputeBatchQuantities(data::Database& db);

}  // namespace vorn::areas::sync
