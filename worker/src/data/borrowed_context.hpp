// BorrowedContext: an operation context over a database that is not the shop's open one
// (a backup image being checked before it is used), so that the areas' services can read
// it as they read the shop. It borrows the database and lives no longer than the call. It
// reaches no host, hears no event, announces nothing and allows every permission: nothing
// it touches is the shop in use. Worker thread only.
#pragma once

#include <stdexcept>
#include <string>

#include "data/operation_context.hpp"

namespace vorn::data {

class BorrowedContext final : public OperationContext {
 public:
  BorrowedContext(Database& db, std::string orgId, std::int64_t now)
      : db_(db), orgId_(std::move(orgId)), now_(now) {}

  Database& db() override { return db_; }
  const std::string& orgId() const override { return orgId_; }
  std::int64_t now() const override { return now_; }
  void changed(const std::vector<std::string>&) override {}
  boost::asio::awaitable<nlohmann::json> hostCall(std::string path, nlohmann::json) override {
    throw std::logic_error("host call " + path + " over a borrowed database");
  }
  std::function<void()> onEvent(std::string, EventListener) override {
    return [] {};
  }
  std::vector<std::uint8_t> exportBytes() override {
    throw std::logic_error("a borrowed database is not exported");
  }
  boost::asio::awaitable<nlohmann::json> mirrorNow(bool) override {
    throw std::logic_error("a borrowed database has no safety copy");
  }
  void replaceDatabase(std::span<const std::uint8_t>) override {
    throw std::logic_error("a borrowed database is not replaced");
  }
  std::optional<std::int64_t> recoveredFrom() const override { return std::nullopt; }

 private:
  Database& db_;
  std::string orgId_;
  std::int64_t now_;
};

}  // namespace vorn::data
