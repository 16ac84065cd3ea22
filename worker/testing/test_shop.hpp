// The one shop every area's tests run on: a real SQLite file (a copy of one migrated template
// made once per test run) with its organization, a clock the test pins and moves, and the
// operation context the worker gives its operations, so that an area's services and
// operations run here exactly as they run in the worker. Records are loaded from short
// text, operations are called by name through the same registry the worker assembles, and
// the books come back as one canonical text to compare whole.
//
// One test thread; the folder and its file go with the object. Tests that need the worker's
// loop itself (host calls, the app lock, replies) drive a real worker over a shop's file with
// ShopWorker (shop_worker.hpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/inventory/stock_ledger.hpp"
#include "data/database.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/operation_context.hpp"
#include "data/registry.hpp"

namespace vorn::test {

// 2026-01-01 00:00 UTC, where every test shop's clock starts.
inline constexpr std::int64_t kNewYear2026 = 1767225600000;

// A fresh folder under the test temp folder, removed with the object.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A clock that stands still until the test moves it; safe to read from the worker thread.
class PinnedClock : public data::Clock {
 public:
  std::int64_t nowMs() const override { return ms.load(); }
  std::atomic<std::int64_t> ms{kNewYear2026};
};

// Every area's operations, assembled once the way the worker assembles them.
const data::Registry& allOperations();

class TestShop : public data::OperationContext {
 public:
  TestShop();
  ~TestShop() override;
  TestShop(const TestShop&) = delete;
  TestShop& operator=(const TestShop&) = delete;

  // The operation context.
  data::Database& db() override;
  const std::string& orgId() const override { return orgId_; }
  void organizationReplaced() override;
  std::int64_t now() const override { return clock.nowMs(); }
  // Kept in `announced`, in order.
  void changed(const std::vector<std::string>& topics) override;
  boost::asio::awaitable<nlohmann::json> hostCall(std::string path, nlohmann::json args) override;
  std::function<void()> onEvent(std::string name, data::EventListener listener) override;
  std::vector<std::uint8_t> exportBytes() override;
  boost::asio::awaitable<nlohmann::json> mirrorNow(bool force) override;
  void replaceDatabase(std::span<const std::uint8_t> bytes) override;
  std::optional<std::int64_t> recoveredFrom() const override { return std::nullopt; }
  std::vector<std::function<void(data::Database& db)>> attachHooks() const override {
    return data::registryAttachHooks(allOperations());
  }
  // The staff area's access rule, as the worker applies it.
  void requirePermission(std::string_view permission) override;
  std::optional<std::string> currentStaffId() override;

  // Runs an operation that does not await as the worker does: its declared permission is
  // checked first, and a command runs inside one transaction. An unknown name, or a name of
  // the other kind, is a fault of the test (std::logic_error).
  nlohmann::json query(std::string_view name, nlohmann::json args = nlohmann::json::object());
  nlohmann::json command(std::string_view name, nlohmann::json args = nlohmann::json::object());
  // Either, by the kind the name is registered with.
  nlohmann::json call(std::string_view name, nlohmann::json args = nlohmann::json::object());

  // Records as short text, one per line: the kind, its id (also its name), then words and
  // key=value pairs. Blank lines are skipped; an unknown kind is a fault of the test.
  //   party alice client              party acme supplier archived
  //   product pen [kind=service] [stock] [batch] [serials] [parent=shirt] [buy=500] [archived]
  //   tax vat 1500 [inclusive] [withholding] [level=item] [rates=800,1200] [archived]
  //   document inv1 invoice party=alice [number=INV-1] [till] [created=<ms>] [images=<stored
  //            text, to the end of the line>]   (a document with a number is issued)
  //   method cash [kind=bank]
  //   payment p1 alice 5000 [out] [doc=<document id>] [method=cash] [on=2026-01-02] [reversed]
  void load(const std::string& text);
  // Sets one key of the shop's settings as stored (no checks: the fixture's own choice).
  void setSetting(const std::string& key, const nlohmann::json& value);

  // The books as canonical text, each section in a fixed order:
  //   document(id): "doc" with its type, status, party and totals, then each line by line_no
  //                 with each of its taxes; "(none)" when there is no such document.
  //   stock(productId): one row per cost row in ledger order:
  //                 "<date> <kind> <qty> | <on hand> <average> <value> <change> <cogs>",
  //                 quantities in whole units, money in minor units.
  //   books():      every document (by creation, then id) with "== <id>" before it, every
  //                 product with movements ("== stock <name>") and every payment
  //                 ("payment <paid on> <in|out> <kind> <amount> party=… doc=… method=…").
  std::string document(const std::string& id);
  std::string stock(const std::string& productId);
  std::string payments();
  std::string books();

  // Closes this shop's connection and answers its file, for a worker to open; reopen() takes
  // the file back once the worker is gone.
  std::filesystem::path release();
  void reopen();
  const std::filesystem::path& file() const { return file_; }

  PinnedClock clock;
  std::vector<std::vector<std::string>> announced;
  // When set, stands in for the staff area's access rule: a test records what is asked, or
  // refuses it.
  std::function<void(std::string_view permission)> accessRule;

 private:
  nlohmann::json run(bool command, std::string_view name, nlohmann::json args);

  TestFolder folder_;
  std::filesystem::path file_;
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
areas::inventory::MovementInput unitsMovement(const std::string& productId, const std::string& kind,
                                              std::int64_t units, std::optional<std::int64_t> cost,
                                              const std::string& date);

// Every table of the shop's file, row by row, as one text: what a refusal must leave as it was.
std::string everyTable(TestShop& shop);

}  // namespace vorn::test
