// The sync controller: decides when runs happen (on request, after local changes, after the
// live channel's notices, on a slow timer), shares the one running run, backs off while the
// server is busy, shrinks its batches under load and keeps the state the status shows. One
// per worker (OperationContext::local), in memory; worker thread only. Timers need the
// worker's executor, which the controller learns from the first sync operation that awaits.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "areas/sync/after_run.hpp"
#include "areas/sync/run.hpp"
#include "areas/sync/transport.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::sync {

struct AccountLink {
  bool approved = false;
  std::optional<std::string> shopId;
  bool staff = false;
  std::optional<std::string> memberId;
  bool operator==(const AccountLink&) const = default;
};

struct NowOptions {
  bool start = false;
  bool join = false;
  bool force = false;
  bool quick = false;
  std::optional<bool> pull;  // absent: the controller chooses
};

// Batch sizes at a load level (0 normal, 1 small, 2 smallest).
struct BatchSizes {
  int pushBatch;
  std::optional<std::int64_t> pullLimit;
};
BatchSizes batchSizesAt(int loadLevel);

// Error codes after which the controller backs off.
bool isBusyCode(const std::string& code);

class Controller {
 public:
  // The transport runs go through; the host's unless a test gives its own.
  std::shared_ptr<Transport> transport;
  // False in tests that drive runs themselves: no timer is ever armed.
  bool timers = true;

  AccountLink link;
  std::string phase;  // empty: worked out from the sync state (off or idle)
  std::optional<std::string> errorCode;
  std::optional<std::int64_t> shopRecords;
  std::int64_t busyUntil = 0;
  int busyTries = 0;
  int loadLevel = 0;
  int goodRuns = 0;
  std::int64_t caughtUp = 0;
  std::int64_t lastActivity = 0;
  std::int64_t lastAsk = 0;
  std::optional<std::int64_t> limitUntil;
  bool live = false;
  nlohmann::json setup = nullptr;  // null: none; else {kind, ...}

  // Remembers the worker's executor for the timers.
  void learnExecutor(const boost::asio::any_io_executor& executor);

  // A run as the controller decides (syncNow's steps): null when nothing ran, else the run's
  // result ({kind, ...}). A failed forced run throws its failure.
  boost::asio::awaitable<nlohmann::json> now(data::OperationContext& ctx, NowOptions options);
  // The setup for a signed-in account on a PC that is in no shop.
  boost::asio::awaitable<nlohmann::json> runSetup(data::OperationContext& ctx);
  // The page's account link changed.
  boost::asio::awaitable<void> accountChanged(data::OperationContext& ctx, AccountLink next);

  // Timers and notices.
  void soon(data::OperationContext& ctx);
  void remoteNotice(data::OperationContext& ctx, std::int64_t cursor);
  // Forgets the run state (leaving the shop, a fresh start).
  void reset();
  // Starts again on the database now in use with the same account link: the run state is
  // forgotten, the live channel stopped, and the link taken as if the page had just sent it.
  boost::asio::awaitable<void> restart(data::OperationContext& ctx);

  // The phase shown: running, needsJoin, otherShop, shopEmpty, error, idle or off.
  std::string shownPhase(data::OperationContext& ctx) const;
  bool running() const { return running_; }
  // A staff member's own PC in the account's shop that holds no active staff row for the
  // member yet: the owner's PC has not sent it.
  bool waitingForStaffRow(data::OperationContext& ctx) const;

 private:
  boost::asio::awaitable<nlohmann::json> runOnce(data::OperationContext& ctx, NowOptions options);
  void backOff(data::OperationContext& ctx, const std::string& code);
  void calmDown();
  // Runs `then` on the worker's executor `ms` from now, unless `timer` is cancelled or
  // replaced first.
  void arm(std::unique_ptr<boost::asio::steady_timer>& timer, std::int64_t ms, std::function<void()> then);
  void later(data::OperationContext& ctx, std::unique_ptr<boost::asio::steady_timer>& timer, std::int64_t ms,
             NowOptions options);
  void startLive(data::OperationContext& ctx);
  // The loop of a PC in the account's shop: the live channel 4 s later, and a soon check.
  void resumeLoop(data::OperationContext& ctx);
  // The picture exchange after a good run, beside the queue; one at a time, a request during
  // one makes one more.
  void startPictures(data::OperationContext& ctx);
  void stopLive(data::OperationContext& ctx);

  std::optional<boost::asio::any_io_executor> executor_;
  bool running_ = false;
  bool again_ = false;
  bool againPull_ = false;
  std::unique_ptr<boost::asio::steady_timer> soonTimer_;
  std::unique_ptr<boost::asio::steady_timer> remoteTimer_;
  std::unique_ptr<boost::asio::steady_timer> busyTimer_;
  std::unique_ptr<boost::asio::steady_timer> slowTimer_;
  std::unique_ptr<boost::asio::steady_timer> accountTimer_;
  // Woken when the running run ends, for the callers that share it.
  std::shared_ptr<boost::asio::steady_timer> ended_;
  TeamReconcile team_;
  PictureExchange pictures_;
  nlohmann::json lastResult_ = nullptr;
  std::exception_ptr lastFailure_;
};

// The controller of this worker, made on first use with the host's transport.
Controller& controllerOf(data::OperationContext& ctx);

}  // namespace vorn::areas::sync
