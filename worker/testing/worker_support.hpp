// Test support for the worker core's own tests: a real shop database file opened the way
// the worker opens it and brought to the newest migration with its default organization,
// and the recording half of a worker harness. One test thread.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/organization.hpp"
#include "data/worker.hpp"
#include "testing/test_shop.hpp"

namespace vorn::data::test {

// Opens (creating when missing) a shop database at `path` with the safe settings, the
// newest migration and its organization; fails the test when the road ends without a database.
inline std::unique_ptr<Database> openShop(const std::filesystem::path& path) {
  auto db = DatabasePool(path).open();
  if (!checkIntegrity(*db)) throw std::runtime_error("the test database did not open");
  safePragmas(*db);
  runMigrations(db->raw());
  ensureOrganization(*db, systemClock());
  return db;
}

// The recording half of a worker test harness: every message the worker sends and every
// console line it writes, kept in order for the test thread, and the messages it sent
// together (each group also in the list of every message). A harness derives from it,
// calls record() on its options before it makes the worker, and stops the worker before
// this part goes.
class RecordingSink {
 protected:
  void record(WorkerOptions& options) {
    options.sink = [this](nlohmann::json message) {
      std::lock_guard lock(mutex_);
      messages_.push_back(std::move(message));
      arrived_.notify_all();
    };
    options.sinkTogether = [this](std::vector<nlohmann::json> messages) {
      std::lock_guard lock(mutex_);
      messages_.insert(messages_.end(), messages.begin(), messages.end());
      together_.push_back(std::move(messages));
      arrived_.notify_all();
    };
    options.log = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      logs_.emplace_back(line);
    };
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<nlohmann::json> messages_;
  std::vector<std::vector<nlohmann::json>> together_;
  std::vector<std::string> logs_;
};

}  // namespace vorn::data::test
