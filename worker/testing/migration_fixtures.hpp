// Test support for the schema tests: a real SQLite database (a file in the test's temp
// folder, or in memory) opened with foreign keys on, plus small readers of its schema.
// Each TestDb owns its connection and removes its file when it goes; one test thread.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/migrations.hpp"

namespace vorn::data {

const std::map<std::string, std::string_view>& migrationTexts();

namespace test {

class TestDb {
 public:
  enum Where { kFile, kMemory };

  explicit TestDb(Where where = kFile) {
    static std::atomic<int> counter{0};
    if (where == kFile) {
      path_ = ::testing::TempDir() + "vorn-schema-" + std::to_string(::getpid()) + "-" +
              std::to_string(counter++) + ".db";
      std::filesystem::remove(path_);
    }
    if (sqlite3_open(where == kFile ? path_.c_str() : ":memory:", &db_) != SQLITE_OK) {
      throw std::runtime_error("cannot open test database");
    }
    exec("PRAGMA foreign_keys = ON");
    if (where == kFile) exec("PRAGMA journal_mode = WAL");
  }
  ~TestDb() {
    sqlite3_close(db_);
    if (!path_.empty()) {
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix);
    }
  }
  TestDb(const TestDb&) = delete;
  TestDb& operator=(const TestDb&) = delete;

  sqlite3* get() const { return db_; }

  // Runs SQL that must succeed.
  void exec(const std::string& sql) {
    std::string error = tryExec(sql);
    if (!error.empty()) throw std::runtime_error(error + " in: " + sql);
  }

  // Runs SQL and answers SQLite's error message, or empty text on success.
  std::string tryExec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return {};
    std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    return message;
  }

  // Every value of the query's rows, columns joined by '|', rows by '\n'; NULL as "NULL".
  std::string text(const std::string& sql) {
    std::string out;
    auto collect = [](void* target, int columns, char** values, char**) {
      auto& s = *static_cast<std::string*>(target);
      if (!s.empty()) s += '\n';
      for (int i = 0; i < columns; ++i) {
        if (i > 0) s += '|';
        s += values[i] != nullptr ? values[i] : "NULL";
      }
      return 0;
    };
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), collect, &out, &error) != SQLITE_OK) {
      std::string message = error != nullptr ? error : "query failed";
      sqlite3_free(error);
      throw std::runtime_error(message + " in: " + sql);
    }
    return out;
  }

  std::int64_t integer(const std::string& sql) { return std::stoll(text(sql)); }

  // The schema as it is compared between databases: every row of sqlite_master but
  // SQLite's own, in a fixed order.
  std::string schema() {
    return text(
        "SELECT type, name, tbl_name, coalesce(sql, '') FROM sqlite_master "
        "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
  }

  // Names of one type of schema object that the migrations made (not SQLite's own
  // automatic indexes, not the runner's table), sorted, one a line.
  std::string names(std::string_view type) {
    return text("SELECT name FROM sqlite_master WHERE type = '" + std::string(type) +
                "' AND sql IS NOT NULL AND name NOT LIKE 'sqlite_%' AND name <> '" +
                std::string(kMigrationTable) + "' ORDER BY name");
  }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
};

// The longest prefix of the journal whose texts this build holds. Both halves of the
// migrations are written side by side; tests of one half run on what exists.
inline const std::vector<Migration>& availableMigrations() {
  static const std::vector<Migration> list = [] {
    auto entries = migrationJournal().entries;
    std::size_t n = 0;
    while (n < entries.size() && migrationTexts().count(migrationKey(entries[n].idx)) != 0) ++n;
    return buildMigrationList(entries.first(n), migrationTexts());
  }();
  return list;
}

// The first `count` migrations of the journal (the test fails when they are not built in).
inline std::vector<Migration> firstMigrations(std::size_t count) {
  return buildMigrationList(migrationJournal().entries.first(count), migrationTexts());
}

inline std::int64_t journalTime(int idx) { return migrationJournal().entries[idx].when; }

}  // namespace test
}  // namespace vorn::data
