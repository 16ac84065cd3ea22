// The operation registry: every named query and command of the data worker, assembled
// once from the areas' tables. Each area declares its operations once, in its area.json
// (name, kind, topics, long flag, permission, description); tools/catalogue/operations.mjs
// writes from it the area's table of Area/Operation values below and the page's list of
// operation names, so the registry, the manifest and the page's types agree by
// construction.
//
// A Registry is built before the worker thread starts and is read-only afterwards; it
// may be read from any thread. Operations and hooks run on the worker thread only.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/operation_context.hpp"
#include "data/shape.hpp"

namespace vorn::data {

enum class OperationKind { kQuery, kCommand };

// The two shapes of an operation's function, as an area declares them.
using SyncFunction = nlohmann::json(OperationContext& ctx, const nlohmann::json& args);
using AsyncFunction = boost::asio::awaitable<nlohmann::json>(OperationContext& ctx, nlohmann::json args);

// An operation that finishes without awaiting anything. A command of this form runs
// inside one transaction that the loop opens and commits (or rolls back on a throw).
using SyncRun = std::function<nlohmann::json(OperationContext& ctx, const nlohmann::json& args)>;
// An operation that awaits (host calls). It opens its own transactions between awaits.
using AsyncRun = std::function<boost::asio::awaitable<nlohmann::json>(OperationContext& ctx,
                                                                      nlohmann::json args)>;

struct Operation {
  std::string_view name = {};
  OperationKind kind = OperationKind::kQuery;
  // Topics a query depends on, or a command changes; each one of the 24.
  std::vector<std::string_view> topics = {};
  // Long operations run beside the queue instead of in it: commands that await the host, and
  // queries that build a large file in steps, letting the queue run between them.
  bool isLong = false;
  // The permission the operation needs; empty when it needs none.
  std::string_view permission = {};
  std::string_view description = {};
  std::variant<SyncRun, AsyncRun> run = {};
  // False for an operation that reads only its arguments, never the shop's data (the
  // inspection of backup bytes): it runs even while no database is attached, outside any
  // transaction, instead of waiting for one.
  bool needsData = true;
  // Non-empty for an operation only the owner may ask while the shop uses staff accounts
  // (a backup of the whole shop): the refusal's text for anyone else. The page's requests
  // are checked; the host's own requests act for no staff member and are not.
  std::string_view ownerOnly = {};
  // What it takes and answers, in the catalogue's compact shape (data/shape.hpp); none while
  // the area has not declared them.
  DeclaredShape argsShape = nullptr;
  DeclaredShape answerShape = nullptr;
};

// Arguments made ready for an operation that declares their shape: none becomes an empty
// object, and a value of another shape is refused with "worker.bad_args" naming the field.
void prepareArguments(const Operation& operation, nlohmann::json& args);
// In test builds, an answer of another shape than declared fails the operation (a
// std::logic_error); elsewhere it costs nothing.
void checkAnswer(const Operation& operation, const nlohmann::json& answer);

// The shop's access rule, which the staff area provides: `require` refuses with
// "permission.denied" when the current staff member lacks a permission; `staffId` is the
// staff member who acts while the shop uses staff accounts. Without it every operation is
// allowed and nobody acts.
struct Access {
  std::function<void(OperationContext& ctx, std::string_view permission)> require;
  std::function<std::optional<std::string>(OperationContext& ctx)> staffId;
  // True while the shop uses no staff accounts or the owner's own session is open.
  std::function<bool(OperationContext& ctx)> ownerActs;
};

struct Area {
  std::string_view name;
  std::vector<Operation> operations;
  // Runs once, when the first database is attached.
  std::function<void(OperationContext& ctx)> onOpen = {};
  // Runs at every attach of a database (open, restore, import), before any operation: makes
  // what the area keeps beside the migrated schema. A failure is logged and the attach goes
  // on: the area's readers make it again when they first need it.
  std::function<void(Database& db)> onAttach = {};
  // Runs after every successful command, with its name and announced topics.
  std::function<void(OperationContext& ctx, std::string_view name,
                     const std::vector<std::string>& topics)>
      afterCommand = {};
  // Given by one area only (the staff area).
  std::optional<Access> access = {};
  // Runs in the queue after every attach, behind what is queued then and before what the
  // page asks once it has loaded: prepares the statements of the area's first answers and
  // reads the pages they walk, so that the first answer after a start costs what later ones
  // do. Reads only; a failure is logged.
  std::function<void(OperationContext& ctx)> warm = {};
};

struct RegistryEntry {
  const Operation* operation;
  std::string_view area;
};

class Registry {
 public:
  // Assembles the areas in their order. A name used twice, a topic that is not one of the
  // 24, or an access rule given by two areas stops the assembly with std::runtime_error: a
  // fault of the build.
  explicit Registry(std::vector<Area> areas);
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  const RegistryEntry* query(std::string_view name) const;
  const RegistryEntry* command(std::string_view name) const;
  const std::vector<Area>& areas() const { return areas_; }
  // The access rule of the one area that gives it, or null.
  const Access* access() const { return access_; }

  // One key per query, its value the query's topic list; commands are not in it.
  nlohmann::json manifest() const;

 private:
  std::vector<Area> areas_;
  const Access* access_ = nullptr;
  std::map<std::string, RegistryEntry, std::less<>> queries_;
  std::map<std::string, RegistryEntry, std::less<>> commands_;
};

// The onAttach hooks of the registry's areas, in registry order.
std::vector<std::function<void(Database& db)>> registryAttachHooks(const Registry& registry);

}  // namespace vorn::data
