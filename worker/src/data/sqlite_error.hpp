// SqliteError: a failure reported by the SQLite engine, named by its extended result code
// ("SQLITE_CONSTRAINT_TRIGGER") with the engine's message for the connection (for a
// trigger's abort, the trigger's text such as "ledger.append_only"). Made only by the
// statement layer on the thread that owns the connection; a plain value afterwards.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn::data {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int extendedCode, std::string message);

  // The extended result-code name; "SQLITE_ERROR" for a code without a name.
  const std::string& code() const noexcept { return code_; }
  int resultCode() const noexcept { return resultCode_; }

 private:
  int resultCode_;
  std::string code_;
};

// The name of a primary or extended result code; empty for a code SQLite does not define.
std::string_view resultCodeName(int code);

// Throws the connection's current failure (its extended code and message) as a SqliteError.
[[noreturn]] void throwSqliteError(sqlite3* db);

// Checks `rc` and throws the connection's failure unless it is SQLITE_OK.
inline void checkSqlite(sqlite3* db, int rc) {
  if (rc != SQLITE_OK) throwSqliteError(db);
}

}  // namespace vorn::data
