#include "data/database_holder.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "data/clean_close.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/error_record.hpp"
#include "data/kept_table.hpp"
#include "data/organization.hpp"
#include "data/sqlite_error.hpp"
#include "data/topics.hpp"

namespace vorn::data {

namespace asio = boost::asio;
using nlohmann::json;

DatabaseHolder::DatabaseHolder(asio::io_context& ioc, std::filesystem::path path,
                               const Clock& clock, const std::vector<Area>& areas,
                               OperationContext& ctx, MirrorAccess& mirror, Send send,
                               std::function<void()> releaseWaiting, Log log, Run run,
                               std::function<void()> beforeFullCheck)
    : ioc_(ioc),
      clock_(clock),
      areas_(areas),
      ctx_(ctx),
      mirror_(mirror),
      send_(std::move(send)),
      releaseWaiting_(std::move(releaseWaiting)),
      log_(std::move(log)),
      run_(std::move(run)),
      beforeFullCheck_(std::move(beforeFullCheck)),
      pool_(std::move(path)) {}

DatabaseHolder::~DatabaseHolder() { stopFullCheck(); }

void DatabaseHolder::prepareNewShop(std::span<const std::uint8_t> prepared) {
  if (db_ || opening_ || pool_.exists()) return;
  newShop_ = prepared.empty() ? newShopImage() : Bytes(prepared.begin(), prepared.end());
}

Database& DatabaseHolder::db() {
  if (!db_) throw std::logic_error("no database is attached");
  return *db_;
}

void DatabaseHolder::postState(json phase) {
  lastState_ = {{"kind", "state"}, {"state", std::move(phase)}};
  send_(lastState_);
}

// Opening

void DatabaseHolder::open(Road road) {
  if (opening_ || db_) return;
  opening_ = true;
  asio::co_spawn(ioc_, openRoad(road), asio::detached);
}

OpenContext DatabaseHolder::openContext(bool recoverAnyway) {
  OpenContext ctx;
  ctx.pool = &pool_;
  ctx.mirror = &mirror_;
  ctx.report = [this](json phase) { postState(std::move(phase)); };
  ctx.log = [this](std::string_view line) { log_(std::string(line)); };
  ctx.recoverAnyway = recoverAnyway;
  ctx.newShop = &newShop_;
  return ctx;
}

asio::awaitable<void> DatabaseHolder::openRoad(Road road) {
  std::exception_ptr failure;
  try {
    OpenContext ctx = openContext(road == Road::kRecoverAnyway);
    // The marker goes before anything is written: a crash from here on leaves none.
    try {
      if (road == Road::kLadder) {
        ctx.bounded = takeCleanClose(pool_.path());
      } else {
        requireFullCheck(pool_.path());
      }
    } catch (...) {
      // Checked in full then; a marker left behind no longer matches a file written since,
      // nor one with a log beside it.
      log_("The clean-close marker could not be taken away: " +
           describeError(std::current_exception()));
    }
    OpenedDatabase opened;
    if (road == Road::kStartEmpty) {
      opened = co_await startEmpty(ctx);
    } else {
      opened = co_await openDatabase(ctx);
    }
    newShop_ = Bytes();
    if (opened) {
      recoveredFrom_ = opened.recoveredFrom;
      check_ = opened.checkedInFull ? Check::kPassed : Check::kOwed;
      attach(std::move(opened.db), attachedOnce_ && opened.recoveredFrom.has_value());
      if (!opened.checkedInFull) startFullCheck();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log_("The data could not be opened: " + describeError(failure));
    postState(storageErrorPhase(failure));
  }
  opening_ = false;
}

void DatabaseHolder::attach(std::unique_ptr<Database> opened, bool announce) {
  // Every name comparison in SQL uses the worker's one rule (collation.hpp).
  registerNameRules(opened->raw());
  // A worker takes the kept tables' fill steps between its operations: from here on no
  // reader on this connection (an area's attach, the organization's check) fills one whole.
  driveKeptFills(*opened);
  for (const Area& area : areas_) {
    if (!area.onAttach) continue;
    try {
      area.onAttach(*opened);
    } catch (...) {
      // What an area keeps beside the schema is made again by its first reader; the shop
      // opens without it rather than not at all.
      log_("onAttach of " + std::string(area.name) +
           " failed: " + describeError(std::current_exception()));
    }
  }
  std::string orgId = ensureOrganization(*opened, clock_);
  // At every open and after every replacement (a restore, an imported backup).
  try {
    keepStatistics(*opened);
  } catch (...) {
    log_("The planner's statistics could not be kept: " + describeError(std::current_exception()));
  }
  statistics_.attached(*opened);
  tracker_.watch(opened->raw());
  // Writes made while opening, migrating and creating the organization are never
  // announced.
  tracker_.takeWrittenTopics();
  db_ = std::move(opened);
  orgId_ = std::move(orgId);
  ++keptRound_;
  // Queuing work starts the queue at once, so it comes last: the operations queued while
  // the database was opening run only after the hooks above and below and the announcement.
  // The kept tables' first steps were taken at the areas' attach; the others wait in the
  // queue, behind what the page asks meanwhile. The warm-up runs while the page loads.
  auto queueAfterAttach = [this] {
    fillKeptStep(keptRound_);
    run_([this, round = keptRound_]() -> asio::awaitable<void> {
      warmAreas(round);
      co_return;
    });
  };
  if (attachedOnce_) {
    // A replaced (or reopened) database takes the old one's place; the queue goes on.
    if (announce) ctx_.changed(std::vector<std::string>(allTopics().begin(), allTopics().end()));
    queueAfterAttach();
    releaseWaiting_();
    return;
  }
  attachedOnce_ = true;
  for (const Area& area : areas_) {
    if (!area.onOpen) continue;
    try {
      area.onOpen(ctx_);
    } catch (...) {
      log_("onOpen of " + std::string(area.name) +
           " failed: " + describeError(std::current_exception()));
    }
  }
  if (recoveredFrom_) {
    // Every cached result is read again from the restored data; the page hears it before
    // any reply.
    ctx_.changed(std::vector<std::string>(allTopics().begin(), allTopics().end()));
  }
  queueAfterAttach();
  releaseWaiting_();
}

namespace {

// What one step of the kept tables' fills may take: well under what the page may wait for
// an operation queued behind it.
constexpr std::chrono::milliseconds kKeptStep{20};

}  // namespace

void DatabaseHolder::fillKeptStep(std::uint64_t round) {
  if (!db_ || round != keptRound_) return;
  bool more = false;
  try {
    more = fillKeptTables(*db_, kKeptStep);
  } catch (...) {
    // The tables stay unfilled and their readers read the plain queries; the next attach
    // goes on from the last step that was written.
    log_("A kept table could not be filled: " + describeError(std::current_exception()));
    return;
  }
  if (!more) return;
  // Queued through the loop: a page's message that arrived during this step joins the queue
  // first, so that it waits for one step at most.
  asio::post(ioc_, [this, round] {
    if (round != keptRound_) return;
    run_([this, round]() -> asio::awaitable<void> {
      fillKeptStep(round);
      co_return;
    });
  });
}

void DatabaseHolder::warmAreas(std::uint64_t round) {
  if (!db_ || round != keptRound_) return;
  for (const Area& area : areas_) {
    if (!area.warm) continue;
    try {
      area.warm(ctx_);
    } catch (...) {
      // Only the first answer is slower for it.
      log_("warm of " + std::string(area.name) + " failed: " + describeError(std::current_exception()));
    }
  }
}

void DatabaseHolder::afterCommand() {
  if (!db_) return;
  try {
    statistics_.afterWrites(*db_);
  } catch (...) {
    log_("The planner's statistics could not be kept: " + describeError(std::current_exception()));
  }
}

// Replacing

void DatabaseHolder::replace(std::span<const std::uint8_t> bytes) {
  if (db().inTransaction()) {
    throw std::logic_error("the database is replaced inside a transaction");
  }
  Bytes kept = exportDatabaseBytes(*db_);
  // A check of the file being replaced has nothing more to say.
  stopFullCheck();
  tracker_.unwatch();
  db_->close();
  db_.reset();
  LogLine logLine = [this](std::string_view line) { log_(std::string(line)); };
  std::unique_ptr<Database> fresh;
  try {
    pool_.replace(bytes);
    fresh = tryOpenForUse(pool_, logLine);
  } catch (...) {
    log_("The restored file could not be opened: " + describeError(std::current_exception()));
  }
  // Whatever opens here has just passed its full check (tryOpenForUse).
  if (fresh) {
    check_ = Check::kPassed;
    attach(std::move(fresh));
    return;
  }
  std::unique_ptr<Database> back;
  try {
    pool_.replace(kept);
    back = tryOpenForUse(pool_, logLine);
  } catch (...) {
    // The database stays closed: the page must learn it, or it would wait for answers
    // that never come.
    postState(storageErrorPhase(std::current_exception()));
    throw;
  }
  if (back) {
    check_ = Check::kPassed;
    attach(std::move(back));
    throw DomainError("backup.restore_failed",
                      "The restored data failed its check, so the data in use was put back");
  }
  postState({{"phase", "storageError"}, {"text", kStorageFailedText}});
  throw DomainError("db.restore_back_failed",
                    "The data in use could not be put back; the safety copy holds it");
}

// Closing

void DatabaseHolder::lose(std::exception_ptr failure) {
  if (!db_) return;
  log_("The database can no longer write: " + describeError(failure));
  stopFullCheck();
  tracker_.unwatch();
  db_->close();
  db_.reset();
  postState(storageErrorPhase(failure));
}

void DatabaseHolder::close() {
  // The check reads the file the checkpoint is about to write.
  bool failedCheck = check_ == Check::kFailed;
  stopFullCheck();
  bool clean = !failedCheck;
  try {
    db_->pragma("wal_checkpoint(TRUNCATE)");
  } catch (...) {
    clean = false;
    log_("The database could not be checkpointed: " + describeError(std::current_exception()));
  }
  tracker_.unwatch();
  db_->close();
  db_.reset();
  if (!clean) return;
  try {
    writeCleanClose(pool_.path());
  } catch (...) {
    log_("The clean close could not be recorded, so the next start checks the data in full: " +
         describeError(std::current_exception()));
  }
}

void DatabaseHolder::drop() {
  // The worker thread has stopped: the waits are let go of, never resumed.
  std::vector<std::function<void()>>().swap(checkWaiters_);
  stopFullCheck();
  tracker_.unwatch();
  db_.reset();
}

// The full check

void DatabaseHolder::startFullCheck() {
  stopFullCheck();
  std::uint64_t round = ++checkRound_;
  try {
    // The file must not change under the check: nothing is checkpointed until it ends.
    db_->pragma("wal_autocheckpoint = 0");
  } catch (...) {
    log_("The full check of the data could not start: " + describeError(std::current_exception()));
    return;
  }
  check_ = Check::kRunning;
  fullCheck_ = std::make_unique<FullCheck>(
      pool_.path(),
      [this, round](FullCheck::Outcome outcome, std::string detail) {
        // A stopped check is its stopper's business; the worker thread may be gone.
        if (outcome == FullCheck::Outcome::kStopped) return;
        asio::post(ioc_, [this, round, outcome, detail = std::move(detail)] {
          try {
            fullCheckDone(round, outcome, detail);
          } catch (...) {
            log_("data Worker: " + describeError(std::current_exception()));
          }
        });
      },
      beforeFullCheck_);
}

void DatabaseHolder::wakeCheckWaiters() {
  for (auto& waiter : std::exchange(checkWaiters_, {})) asio::post(ioc_, std::move(waiter));
}

void DatabaseHolder::stopFullCheck() {
  ++checkRound_;
  if (!fullCheck_) return;
  fullCheck_.reset();
  if (check_ == Check::kRunning) check_ = Check::kOwed;
  wakeCheckWaiters();
  if (!db_) return;
  try {
    db_->pragma("wal_autocheckpoint = 1000");
  } catch (...) {
    log_("The log's checkpoints could not be turned on again: " +
         describeError(std::current_exception()));
  }
}

void DatabaseHolder::fullCheckDone(std::uint64_t round, FullCheck::Outcome outcome,
                                   const std::string& detail) {
  if (round != checkRound_ || !db_) return;
  fullCheck_.reset();
  check_ = outcome == FullCheck::Outcome::kPassed ? Check::kPassed : Check::kFailed;
  wakeCheckWaiters();
  try {
    db_->pragma("wal_autocheckpoint = 1000");
  } catch (...) {
    log_("The log's checkpoints could not be turned on again: " +
         describeError(std::current_exception()));
  }
  if (outcome == FullCheck::Outcome::kPassed) return;
  if (outcome == FullCheck::Outcome::kStorageError) {
    auto failure = std::make_exception_ptr(SqliteError(SQLITE_IOERR, detail));
    run_([this, round, failure]() -> asio::awaitable<void> {
      if (round == checkRound_) lose(failure);
      co_return;
    });
    return;
  }
  log_("The data in use failed its full check: " + detail);
  run_([this, round]() -> asio::awaitable<void> { co_await recoverInUse(round); });
}

// Between two operations: the damaged database is closed and goes the ladder's way.
asio::awaitable<void> DatabaseHolder::recoverInUse(std::uint64_t round) {
  if (round != checkRound_ || !db_ || check_ != Check::kFailed || opening_) co_return;
  opening_ = true;
  std::exception_ptr failure;
  try {
    tracker_.unwatch();
    db_->close();
    db_.reset();
    OpenContext ctx = openContext(false);
    OpenedDatabase opened = co_await recoverDamaged(ctx);
    if (opened) {
      recoveredFrom_ = opened.recoveredFrom;
      check_ = Check::kPassed;
      attach(std::move(opened.db), true);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    db_.reset();
    log_("The data could not be opened: " + describeError(failure));
    postState(storageErrorPhase(failure));
  }
  opening_ = false;
}

asio::awaitable<void> DatabaseHolder::untilCheckedInFull() {
  // Woken when the check ends or is stopped (wakeCheckWaiters), never by a timer: a wait
  // pending at the worker's stop is let go of with the worker (drop), as host calls are.
  while (db_ && check_ == Check::kRunning) {
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [this](auto handler) {
          auto shared = std::make_shared<decltype(handler)>(std::move(handler));
          checkWaiters_.push_back([shared] { (*shared)(); });
        },
        asio::use_awaitable);
  }
  if (db_ && check_ != Check::kPassed) {
    throw std::runtime_error(
        "the data in use has not passed its full check, so no safety copy is taken of it");
  }
}

void DatabaseHolder::reloadOrganization() { orgId_ = ensureOrganization(db(), clock_); }

}  // namespace vorn::data
