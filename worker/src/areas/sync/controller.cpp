/*
 * Turns requests, timers and notices into sync runs, one at a time. The timers and most callers
 * end in now(), which refuses, shares or starts a run; runOnce() performs it through syncRun and
 * turns the outcome into phase, error code, back-off and load level. Those fields then decide
 * whether the next unforced run may start and how big its batches are. accountChanged() is the
 * entry for a new account link: it resumes the loop, or stops it and may begin a setup. Timers can
 * be armed only after learnExecutor() has been given an executor.
 */
#include "areas/sync/controller.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <functional>
#include <random>

#include "areas/sync/after_run.hpp"
#include "areas/sync/store.hpp"
#include "data/domain_error.hpp"
#include "data/safety_copy.hpp"
#include "data/topics.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

namespace {

// Durations here are in milliseconds, the unit of ctx.now() and of arm().
constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kLongestBackOff = 30 * kMinute;
constexpr std::int64_t kSoonMs = 2000;
constexpr std::int64_t kRemoteMs = 1000;
constexpr std::int64_t kLiveAfterMs = 4000;
constexpr std::int64_t kSlowTickMs = 60000;
// Checked only on the slow tick, so with a tick each minute the ask comes up to about a minute
// after the quarter hour is over.
constexpr std::int64_t kQuietAsk = 15 * kMinute;
constexpr std::int64_t kDay = 24 * 60 * kMinute;
// Has to match the highest level batchSizesAt tells apart; a higher cap would add levels that
// shrink nothing yet take good runs to climb down from.
constexpr int kHighestLoad = 2;
constexpr int kGoodRunsPerLevel = 3;

const char* const kWaitingCode = "sync.waiting_for_records";

// An exception that is no DomainError, or one with an empty code, becomes "server". isBusyCode
// accepts that code, so an unknown failure is retried with back-off.
std::string codeOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const data::DomainError& e) {
    return e.code().empty() ? "server" : e.code();
  } catch (...) {
    return "server";
  }
}

void announceAll(data::OperationContext& ctx) {
  std::vector<std::string> topics;
  for (std::string_view t : data::allTopics()) topics.emplace_back(t);
  ctx.changed(topics);
}

}  // namespace

BatchSizes batchSizesAt(int loadLevel) {
  if (loadLevel >= 2) return {10, 25};
  if (loadLevel == 1) return {50, 100};
  return {200, std::nullopt};
}

bool isBusyCode(const std::string& code) {
  return code == "server_busy" || code == "server" || code == "server_error" || code == "bad_answer" ||
         code == "rate_limited";
}

// The host's transport is filled in only while none is set, so one assigned earlier stays in use.
Controller& controllerOf(data::OperationContext& ctx) {
  Controller& controller = ctx.local<Controller>();
  if (!controller.transport) controller.transport = hostTransport();
  return controller;
}

// The first executor learned is kept; later calls change nothing.
void Controller::learnExecutor(const asio::any_io_executor& executor) {
  if (!executor_) executor_ = executor;
}

// A run in progress hides any stored phase. A stored "idle" is not returned as it stands but
// worked out again, so a PC paused after a good run shows "off".
std::string Controller::shownPhase(data::OperationContext& ctx) const {
  if (running_) return "running";
  if (phase == "needsJoin" || phase == "otherShop" || phase == "shopEmpty" || phase == "error") return phase;
  const SyncState state = readState(ctx.db());
  return !state.shopId || state.paused ? "off" : "idle";
}

// False unless the approved link is a staff link to the very shop this PC is in. With no member id
// there is no row to look for, so the answer is true.
bool Controller::waitingForStaffRow(data::OperationContext& ctx) const {
  const SyncState state = readState(ctx.db());
  if (!link.approved || !link.staff || !state.shopId || link.shopId != state.shopId) return false;
  if (!link.memberId) return true;
  return !ctx.db()
              .get("SELECT 1 FROM staff WHERE org_id = ?1 AND member_id = ?2 AND active = 1", ctx.orgId(), *link.memberId)
              .has_value();
}

// Leaves the link, the slow and account timers and the running flags alone; restart() calls
// stopLive() for those two timers. Clearing setup matters because accountChanged() starts a setup
// only when there is none.
void Controller::reset() {
  phase.clear();
  errorCode.reset();
  shopRecords.reset();
  busyUntil = 0;
  busyTries = 0;
  loadLevel = 0;
  goodRuns = 0;
  caughtUp = 0;
  limitUntil.reset();
  setup = nullptr;
  for (auto* timer : {&soonTimer_, &remoteTimer_, &busyTimer_}) {
    if (*timer) (*timer)->cancel();
    timer->reset();
  }
}

// Ends the back-off at once but lowers the load one level per three good runs: from level 2, three
// good runs lead to 1 and three more to 0.
void Controller::calmDown() {
  busyUntil = 0;
  busyTries = 0;
  if (busyTimer_) busyTimer_->cancel();
  busyTimer_.reset();
  if (loadLevel > 0 && goodRuns >= kGoodRunsPerLevel) {
    --loadLevel;
    goodRuns = 0;
  }
}

void Controller::backOff(data::OperationContext& ctx, const std::string& code) {
  // Doubles from one minute: 1, 2, 4, 8, 16, then 32 cut to 30. The shift is capped at 20 so that
  // a long row of failures cannot overflow the 64-bit value before min() applies.
  const std::int64_t delay = std::min(kLongestBackOff, kMinute << std::min(busyTries, 20));
  ++busyTries;
  busyUntil = ctx.now() + delay;
  // Only this code shrinks the batches; the other busy codes just wait.
  if (code == "server_busy") {
    loadLevel = std::min(kHighestLoad, loadLevel + 1);
    goodRuns = 0;
  }
  // Forced, because an unforced run could still be turned away by busyUntil. The absent pull lets
  // runOnce() choose to push only.
  later(ctx, busyTimer_, delay, NowOptions{.force = true, .quick = true, .pull = std::nullopt});
}

// The slot is held by reference and read again after the wait, so it must be a member that lives
// as long as the controller. Arming a filled slot replaces its timer.
void Controller::arm(std::unique_ptr<asio::steady_timer>& timer, std::int64_t ms, std::function<void()> then) {
  if (timer) timer->cancel();
  timer = std::make_unique<asio::steady_timer>(*executor_, std::chrono::milliseconds(ms));
  asio::steady_timer* armed = timer.get();
  // Waited for in a coroutine of the worker's executor: a timer cancelled or replaced
  // meanwhile ends the wait with an error, and nothing runs.
  asio::co_spawn(
      *executor_,
      [&timer, armed, then = std::move(then)]() -> asio::awaitable<void> {
        boost::system::error_code error;
        co_await armed->async_wait(asio::redirect_error(asio::use_awaitable, error));
        // A wait that had already expired when its timer was cancelled reports no error; comparing
        // the pointers catches that case.
        if (error || timer.get() != armed) co_return;
        // Emptied before the callback, which may arm the same slot again, as the slow tick does.
        // soon() and remoteNotice() also read a filled slot as a run already planned.
        timer.reset();
        then();
      },
      asio::detached);
}

// Does nothing until an executor is known. ctx is captured by reference and must outlive both the
// timer and the run it starts.
void Controller::later(data::OperationContext& ctx, std::unique_ptr<asio::steady_timer>& timer, std::int64_t ms,
                       NowOptions options) {
  if (!timers || !executor_) return;
  arm(timer, ms, [this, &ctx, options] {
    asio::co_spawn(
        *executor_,
        [this, &ctx, options]() -> asio::awaitable<void> {
          try {
            co_await now(ctx, options);
          } catch (...) {
            // A timed run's failure is kept in the state the status shows.
          }
        },
        asio::detached);
  });
}

void Controller::soon(data::OperationContext& ctx) {
  // Further changes within the two seconds join the planned run; they do not push it back.
  if (soonTimer_) return;
  const SyncState state = readState(ctx.db());
  if (!state.shopId || state.paused || ctx.now() < busyUntil || (limitUntil && ctx.now() < *limitUntil)) return;
  if (!hasPending(ctx.db())) return;
  // Push only: local changes give no reason to fetch.
  later(ctx, soonTimer_, kSoonMs, NowOptions{.quick = true, .pull = false});
}

void Controller::remoteNotice(data::OperationContext& ctx, std::int64_t cursor) {
  // Set even for a notice that is ignored below, since it shows the channel is alive and puts off
  // the quiet ask.
  lastActivity = ctx.now();
  const SyncState state = readState(ctx.db());
  // A cursor at or below caughtUp brings nothing new, which is how the echo of this PC's own push
  // is dropped.
  if (cursor <= caughtUp || !state.shopId || state.paused || remoteTimer_) return;
  later(ctx, remoteTimer_, kRemoteMs, NowOptions{.quick = true, .pull = true});
}

void Controller::startLive(data::OperationContext& ctx) {
  if (!executor_) return;
  asio::co_spawn(
      *executor_,
      [&ctx]() -> asio::awaitable<void> {
        try {
          co_await ctx.hostCall("live.start", json::array());
        } catch (...) {
          // The live channel is a nicety: the slow timer still syncs.
        }
      },
      asio::detached);
  if (!timers) return;
  arm(slowTimer_, kSlowTickMs, [this, &ctx] {
    const std::int64_t now = ctx.now();
    if (now - std::max(lastActivity, lastAsk) >= kQuietAsk) {
      lastAsk = now;
      // With the channel up it is enough to ask the host for the head; otherwise a pulling run is
      // started straight away.
      if (live) {
        asio::co_spawn(
            *executor_,
            [&ctx]() -> asio::awaitable<void> {
              try {
                co_await ctx.hostCall("live.head", json::array());
              } catch (...) {
              }
            },
            asio::detached);
      } else {
        later(ctx, remoteTimer_, 0, NowOptions{.quick = true, .pull = true});
      }
    }
    // Re-arms the tick and also sends live.start again, so a channel that failed to start gets
    // another try each minute.
    startLive(ctx);
  });
}

// Leaves the soon, remote and busy timers armed; reset() is what clears those.
void Controller::stopLive(data::OperationContext& ctx) {
  if (slowTimer_) slowTimer_->cancel();
  slowTimer_.reset();
  if (accountTimer_) accountTimer_->cancel();
  accountTimer_.reset();
  if (!executor_) return;
  asio::co_spawn(
      *executor_,
      [&ctx]() -> asio::awaitable<void> {
        try {
          co_await ctx.hostCall("live.stop", json::array());
        } catch (...) {
        }
      },
      asio::detached);
}

asio::awaitable<json> Controller::now(data::OperationContext& ctx, NowOptions options) {
  data::Database& db = ctx.db();
  SyncState state = readState(db);
  // An explicit start lifts the pause, in the database and in the copy the checks below read.
  if (options.start && state.paused) {
    setPaused(db, false);
    state.paused = false;
  }
  const bool asked = options.start || options.join;
  // force does not get past this: a timed run on a PC that has left its shop or been paused ends
  // here with null.
  if (!asked && (!state.shopId || state.paused)) co_return nullptr;
  if (!asked && !options.force) {
    // These three codes are not cured by waiting, so unforced runs stay off while the error
    // stands.
    const bool stopped = phase == "error" && errorCode &&
                         (*errorCode == "device_pending" || *errorCode == "device_rejected" || *errorCode == "unauthorized");
    if (stopped || ctx.now() < busyUntil || (limitUntil && ctx.now() < *limitUntil) || !link.approved) {
      co_return nullptr;
    }
  }
  // Holds for forced and requested runs too: records must not be exchanged while the account and
  // the PC name different shops.
  if (link.shopId && state.shopId && *link.shopId != *state.shopId) {
    phase = "otherShop";
    co_return json{{"kind", "other_shop"}};
  }
  if (running_) {
    // The running run may have passed the caller's changes already, so one more is requested. The
    // caller still gets the answer of the run it waited for, not of the extra one.
    again_ = true;
    if (options.pull.value_or(true)) againPull_ = true;
    // An own reference keeps the timer alive when a follow-up run replaces ended_.
    std::shared_ptr<asio::steady_timer> ended = ended_;
    boost::system::error_code ignored;
    co_await ended->async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    if (lastFailure_) std::rethrow_exception(lastFailure_);
    co_return lastResult_;
  }
  if (soonTimer_) soonTimer_->cancel();
  soonTimer_.reset();
  if (options.pull.value_or(true)) {
    if (remoteTimer_) remoteTimer_->cancel();
    remoteTimer_.reset();
  }
  lastActivity = ctx.now();
  json result = co_await runOnce(ctx, options);
  // Requests made during a run fold into one follow-up, which pulls if at least one of them wanted
  // to. Requests during the follow-up lead to another round.
  while (again_) {
    again_ = false;
    NowOptions follow{.force = true, .quick = true, .pull = againPull_};
    againPull_ = false;
    try {
      co_await runOnce(ctx, follow);
    } catch (...) {
      // The follow-up's failure is in the state; the caller gets its own run's answer.
    }
  }
  co_return result;
}

asio::awaitable<json> Controller::runOnce(data::OperationContext& ctx, NowOptions options) {
  learnExecutor(co_await asio::this_coro::executor);
  running_ = true;
  // Never expires by itself; the cancel at the end of the run wakes every waiter at once.
  ended_ = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                asio::steady_timer::time_point::max());
  RunOptions run;
  const BatchSizes sizes = batchSizesAt(loadLevel);
  run.pushBatch = sizes.pushBatch;
  run.pullLimit = sizes.pullLimit;
  run.quick = options.quick;
  run.join = options.join;
  run.joinOnly = link.staff;
  const bool busyStands = phase == "error" && errorCode && isBusyCode(*errorCode);
  // After a busy failure, a quick run with changes waiting only pushes, which spares the server
  // the pull. An explicit choice by the caller wins.
  run.pull = options.pull.value_or(!(busyStands && options.quick && hasPending(ctx.db())));

  std::exception_ptr failure;
  RunResult outcome;
  try {
    outcome = co_await syncRun(ctx, *transport, run);
  } catch (...) {
    // Kept rather than passed on, so that the state is updated and the waiters are woken before
    // the rethrow below.
    failure = std::current_exception();
  }
  json answer = nullptr;
  bool staffChanged = false;
  if (!failure) {
    answer = outcome.toJson();
    if (outcome.kind == "needs_join") {
      phase = "needsJoin";
      shopRecords = outcome.head;
    } else if (outcome.kind == "other_shop") {
      phase = "otherShop";
    } else if (outcome.kind == "shop_empty") {
      phase = "shopEmpty";
    } else {
      phase = "idle";
      errorCode.reset();
      // With caughtUp 40, a push of 3 that ends at 43 gives 43 - 3 = 40, so nothing foreign lies
      // between and caughtUp becomes 43. Ending at 45 gives 42: others wrote too, and caughtUp
      // stays until a pull.
      if (outcome.lastPush && outcome.lastPush->seq - outcome.lastPush->accepted <= caughtUp) {
        caughtUp = outcome.lastPush->seq;  // the PC's own changes are no news
      }
      if (run.pull) caughtUp = std::max(caughtUp, readState(ctx.db()).cursor);
      if (outcome.pulled > 0 || outcome.first) announceAll(ctx);
      // The owner's PC keeps its staff rows in step with the team online; what changed
      // goes out soon.
      if (link.approved && !link.staff && teamReconcileDue(ctx.db(), ctx.orgId(), team_, ctx.now())) {
        if (co_await reconcileTeam(ctx, team_)) {
          ctx.changed({"staff"});
          staffChanged = true;
        }
      }
      startPictures(ctx);
      // A run that put this PC in the shop (a first start, a join) starts the loop the
      // account link would have started, had the PC been in the shop then.
      const SyncState now = readState(ctx.db());
      if (!slowTimer_ && !accountTimer_ && link.approved && now.shopId && link.shopId == now.shopId && !now.paused) {
        resumeLoop(ctx);
      }
      // Counted before calmDown(), so the third good run itself lowers the level.
      ++goodRuns;
      calmDown();
      limitUntil.reset();
    }
  } else {
    phase = "error";
    const std::string code = codeOf(failure);
    // Waiting for records is no sign of a busy server: the phase shows an error, but the back-off
    // is lifted.
    if (code == kWaitingCode) {
      errorCode = "sync_waiting";
      calmDown();
    } else {
      errorCode = code;
      if (code == "daily_limit") {
        // Rounds up to the next whole day of the clock: day 1.5 gives day 2. Up to ten random
        // minutes are added so that PCs do not all return together. No timer is armed; the limit
        // just turns unforced runs away.
        const std::int64_t midnight = (ctx.now() / kDay + 1) * kDay;
        static thread_local std::mt19937_64 random{std::random_device{}()};
        limitUntil = midnight + static_cast<std::int64_t>(random() % (10 * kMinute + 1));
      } else if (isBusyCode(code)) {
        backOff(ctx, code);
      }
      if (code == "device_pending" || code == "device_rejected") stopLive(ctx);
    }
  }
  running_ = false;
  // Result and failure must be in place before the cancel, because the woken callers read them.
  lastResult_ = answer;
  lastFailure_ = failure;
  ended_->cancel();
  ctx.changed({"sync"});
  if (staffChanged) soon(ctx);
  if (failure) std::rethrow_exception(failure);
  co_return answer;
}

void Controller::startPictures(data::OperationContext& ctx) {
  // One exchange at a time: a request during one sets a flag, and the loop below goes round once
  // more however many requests came.
  if (pictures_.running) {
    pictures_.again = true;
    return;
  }
  if (!executor_) return;
  pictures_.running = true;
  asio::co_spawn(
      *executor_,
      [this, &ctx]() -> asio::awaitable<void> {
        do {
          pictures_.again = false;
          // Pictures that came down show on every page that reloads them.
          if (co_await exchangePictures(ctx, pictures_)) announceAll(ctx);
        } while (pictures_.again);
        pictures_.running = false;
      },
      asio::detached);
}

asio::awaitable<void> Controller::restart(data::OperationContext& ctx) {
  learnExecutor(co_await asio::this_coro::executor);
  reset();
  lastActivity = 0;
  // A new connection of the live channel greets with the shop's head, which this fresh
  // state has not caught up with: the shop's records come back.
  stopLive(ctx);
  // The link is passed by value, so the copy is safe to move back into the same field.
  co_await accountChanged(ctx, link);
}

asio::awaitable<json> Controller::runSetup(data::OperationContext& ctx) {
  data::Database& db = ctx.db();
  const bool own = hasOwnRecords(db);
  std::int64_t ownCount = 0;
  // Held here: a range over items() of a temporary outlives the temporary.
  const json counts = localCounts(db);
  for (const auto& [name, n] : counts.items()) ownCount += n.get<std::int64_t>();
  setup = {{"kind", "checking"}, {"ownRecords", ownCount}};
  try {
    json result;
    if (link.staff) {
      // A staff PC joins without asking, so its own records need a safety copy first; if that
      // throws, no run starts.
      if (own) co_await data::requireSafetyCopy(ctx, "nothing was replaced");
      result = co_await now(ctx, NowOptions{.start = true, .join = true, .force = true, .pull = std::nullopt});
    } else {
      result = co_await now(ctx, NowOptions{.start = true, .force = true, .pull = std::nullopt});
      // The first run goes without join to learn whether the shop holds records. If both sides
      // have some, the person is asked; a PC without its own joins directly.
      if (result.is_object() && result.value("kind", "") == "needs_join") {
        if (own) {
          setup = {{"kind", "ask"}, {"shopRecords", result.value("head", 0)}, {"ownRecords", ownCount}};
          co_return setup;
        }
        result = co_await now(ctx, NowOptions{.start = true, .join = true, .force = true, .pull = std::nullopt});
      }
    }
    const std::string kind = result.is_object() ? result.value("kind", "") : "";
    if (kind == "shop_empty") {
      setup = {{"kind", "staffEmpty"}};
    } else if (kind == "other_shop") {
      setup = {{"kind", "otherShop"}};
    } else {
      setup = nullptr;
    }
    co_return result;
  } catch (const data::DomainError& error) {
    setup = {{"kind", "failed"}, {"code", error.code()}};
    throw;
  }
}

void Controller::resumeLoop(data::OperationContext& ctx) {
  if (!timers || !executor_) return;
  // Each call replaces the pending timer, so several link changes in a row start the loop once,
  // four seconds after the last.
  arm(accountTimer_, kLiveAfterMs, [this, &ctx] {
    startLive(ctx);
    soon(ctx);
  });
}

asio::awaitable<void> Controller::accountChanged(data::OperationContext& ctx, AccountLink next) {
  learnExecutor(co_await asio::this_coro::executor);
  link = std::move(next);
  const SyncState state = readState(ctx.db());
  const bool on = state.shopId && !state.paused;
  if (link.approved && link.shopId && state.shopId && *link.shopId == *state.shopId && on) {
    resumeLoop(ctx);
    co_return;
  }
  stopLive(ctx);
  // A setup that is asking or has failed is not null, so the same link sent again does not restart
  // it; cancelJoin or reset() opens the way.
  if (link.approved && link.shopId && !state.shopId && setup.is_null()) {
    try {
      co_await runSetup(ctx);
    } catch (...) {
      // The setup's failure is in its state.
    }
  }
}

}  // namespace vorn::areas::sync
