// Test support for the worker's own tests: a fresh folder per test under the test temp
// folder, and a real shop database file brought to the newest migration with its default
// organization. One test thread; the folder is removed when the object goes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "data/database.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/organization.hpp"

namespace vorn::data::test {

class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("vorn-worker-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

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

}  // namespace vorn::data::test
