// Test support for the stock, products and payment-method tests: a real shop database file
// per test (copied from one migrated template made once per test run), an operation
// context with a pinned clock, and a runner that calls an area's operations by name the
// way the worker does (commands inside one transaction). One test thread.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "data/collation.hpp"
#include "data/database.hpp"
#include "data/domain_error.hpp"
#include "data/migrations.hpp"
#include "data/operation_context.hpp"
#include "data/organization.hpp"
#include "data/registry.hpp"
#include "areas/stock/stock_ledger.hpp"

namespace vorn::test {

class PinnedClock : public data::Clock {
 public:
  std::int64_t nowMs() const override { return ms; }
  std::int64_t ms = 1'750'000'000'000;  // 2025-06-15
};

inline std::filesystem::path testFolder() {
  static std::atomic<int> counter{0};
  auto path = std::filesystem::path(::testing::TempDir()) /
              ("vorn-shop-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path;
}

// The migrated shop file every test starts from, made once.
inline const std::filesystem::path& templateShop() {
  static const std::filesystem::path path = [] {
    auto file = testFolder() / "template.db";
    auto db = data::Database::open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db->exec("PRAGMA foreign_keys = ON");
    data::runMigrations(db->raw());
    PinnedClock clock;
    data::ensureOrganization(*db, clock);
    db->close();
    return file;
  }();
  return path;
}

class Shop : public data::OperationContext {
 public:
  Shop() : folder_(testFolder()) {
    std::filesystem::copy_file(templateShop(), folder_ / "shop.db");
    db_ = data::Database::open((folder_ / "shop.db").string(), SQLITE_OPEN_READWRITE);
    // The tests are about the books, not durability: no syncing to disk.
    db_->exec("PRAGMA foreign_keys = ON; PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY");
    data::registerNameRules(db_->raw());
    orgId_ = data::ensureOrganization(*db_, clock);
  }
  ~Shop() override {
    db_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  data::Database& db() override { return *db_; }
  const std::string& orgId() const override { return orgId_; }
  std::int64_t now() const override { return clock.nowMs(); }
  void changed(const std::vector<std::string>&) override {}
  boost::asio::awaitable<nlohmann::json> hostCall(std::string, nlohmann::json) override {
    throw std::logic_error("no host in these tests");
  }
  std::function<void()> onEvent(std::string, data::EventListener) override {
    return [] {};
  }
  std::vector<std::uint8_t> exportBytes() override { return {}; }
  boost::asio::awaitable<nlohmann::json> mirrorNow(bool) override {
    throw std::logic_error("no mirror in these tests");
  }
  void replaceDatabase(std::span<const std::uint8_t>) override {
    throw std::logic_error("no restore in these tests");
  }
  std::optional<std::int64_t> recoveredFrom() const override { return std::nullopt; }

  // Runs the operation `name` of `area` as the worker would.
  nlohmann::json run(const data::Area& area, std::string_view name, nlohmann::json args = {}) {
    if (args.is_null()) args = nlohmann::json::object();
    for (const data::Operation& op : area.operations) {
      if (op.name != name) continue;
      const auto& fn = std::get<data::SyncRun>(op.run);
      if (op.kind == data::OperationKind::kCommand) {
        return db_->transaction([&] { return fn(*this, args); });
      }
      return fn(*this, args);
    }
    throw std::logic_error("no operation " + std::string(name));
  }

  void setSetting(const std::string& key, const nlohmann::json& value) {
    db_->run("UPDATE organization SET settings = json_set(settings, '$.' || ?2, json(?3)) "
             "WHERE id = ?1",
             orgId_, key, value.dump());
  }

  PinnedClock clock;

 private:
  std::filesystem::path folder_;
  std::unique_ptr<data::Database> db_;
  std::string orgId_;
};

// Runs `fn` and answers the key of the DomainError it throws ("" when none).
template <class Fn>
std::string errorKey(Fn&& fn) {
  try {
    fn();
  } catch (const data::DomainError& error) {
    return error.code();
  }
  return "";
}

// One movement of whole units (quantities are kept in thousandths).
inline stock::MovementInput unitsMovement(const std::string& productId, const std::string& kind, std::int64_t units,
                                          std::optional<std::int64_t> cost, const std::string& date) {
  stock::MovementInput m;
  m.productId = productId;
  m.kind = kind;
  m.qty = units * 1000;
  m.unitCost = cost;
  m.occurredOn = date;
  return m;
}

}  // namespace vorn::test
