#include "data/safety_copy_scheduler.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <stdexcept>

#include <sqlite3.h>

#include "data/clean_close.hpp"
#include "data/error_record.hpp"
#include "data/full_check.hpp"
#include "data/migrations.hpp"

namespace vorn::data {

namespace asio = boost::asio;
using nlohmann::json;

SafetyCopyScheduler::SafetyCopyScheduler(asio::io_context& ioc, TimerSource timers, Post post,
                                         std::filesystem::path file,
                                         std::function<Database*()> database, MirrorAccess& mirror,
                                         MirrorTimer::Run run,
                                         std::function<void(json notice)> notice,
                                         MirrorTimer::Log log,
                                         std::function<asio::awaitable<void>()> untilCheckedInFull,
                                         std::function<bool()> checkedInFull)
    : ioc_(ioc),
      timerSource_(std::move(timers)),
      post_(std::move(post)),
      file_(std::move(file)),
      database_(std::move(database)),
      mirror_(mirror),
      run_(std::move(run)),
      notice_(std::move(notice)),
      log_(std::move(log)),
      untilCheckedInFull_(std::move(untilCheckedInFull)),
      checkedInFull_(std::move(checkedInFull)) {
  // The timer exists before any database is open; it arms on the first change announced
  // after that.
  timer_ = std::make_unique<MirrorTimer>([this] { return takeCopy(); },
                                         [this](std::int64_t delayMs, std::function<void()> fire) {
                                           return schedule(delayMs, std::move(fire));
                                         },
                                         run_, log_);
}

void SafetyCopyScheduler::written(const std::vector<std::string>& topics) {
  if (!MirrorTimer::countsAsChange(topics)) return;
  ++changes_;
  timer_->touch();
}

asio::awaitable<json> SafetyCopyScheduler::copyNow(bool force) {
  co_return co_await timer_->flush(force);
}

bool SafetyCopyScheduler::startLastCopy() {
  closing_ = true;
  {
    std::lock_guard guard(progressLock_);
    progress_ = {};
  }
  if (database_() == nullptr) {
    settleLastCopy(!timer_->dirty());
    return !timer_->dirty();
  }
  if (!timer_->dirty() && !timer_->inFlight()) {
    settleLastCopy(true);
    return true;
  }
  if (timer_->dirty() && !checkedInFull_()) {
    log_("The last safety copy was not taken: the data in use has not finished its full check");
    settleLastCopy(false);
    return false;
  }
  asio::co_spawn(ioc_, lastCopyBesideTheQueue(), asio::detached);
  return true;
}

void SafetyCopyScheduler::closing(bool checkedInFull) {
  checkedBeforeClose_ = checkedInFull;
  // The close's checkpoint writes the file: a read under way starts over.
  ++fileChanges_;
}

LastCopyProgress SafetyCopyScheduler::lastCopy() const {
  std::lock_guard guard(progressLock_);
  return progress_;
}

void SafetyCopyScheduler::settleLastCopy(bool ok) {
  std::lock_guard guard(progressLock_);
  progress_.settled = true;
  progress_.ok = ok;
  if (ok) progress_.done = progress_.total;
}

void SafetyCopyScheduler::progressed(std::uint64_t done, std::uint64_t total) {
  std::lock_guard guard(progressLock_);
  progress_.done = done;
  progress_.total = total;
}

// The copy owed at close, beside the queue. A change the copy's read ended before (a sale
// answered while the copy was written) is copied in one more round; after the close there
// are no more changes, so the rounds end.
asio::awaitable<void> SafetyCopyScheduler::lastCopyBesideTheQueue() {
  constexpr int kRounds = 3;
  bool ok = true;
  try {
    co_await timer_->flush(false);
    for (int round = 1; round < kRounds && timer_->dirty() && changes_ != copiedChanges_; ++round) {
      co_await timer_->flush(false);
    }
  } catch (...) {
    ok = false;
    log_("The last safety copy could not be taken: " + describeError(std::current_exception()));
  }
  settleLastCopy(ok);
}

void SafetyCopyScheduler::newPageSession() { mirrorFailed_ = false; }

void SafetyCopyScheduler::stop() {
  // Timers belong to the io_context and go before it.
  timer_.reset();
  timers_.clear();
}

// Starts a timer on the worker's own clock source; `fire` runs on the worker thread.
std::function<void()> SafetyCopyScheduler::schedule(std::int64_t delayMs,
                                                    std::function<void()> fire) {
  if (timerSource_) {
    return timerSource_(delayMs, [this, fire = std::move(fire)] { post_(fire); });
  }
  auto timer = std::make_shared<asio::steady_timer>(ioc_, std::chrono::milliseconds(delayMs));
  timers_.insert(timer);
  std::weak_ptr<asio::steady_timer> weak = timer;
  // The wait holds no timer: one that is cancelled or dropped ends the wait at once.
  asio::co_spawn(
      ioc_,
      [this, weak, waiting = timer.get(), fire = std::move(fire)]() -> asio::awaitable<void> {
        boost::system::error_code ec;
        co_await waiting->async_wait(asio::redirect_error(asio::use_awaitable, ec));
        auto living = weak.lock();
        if (!living) co_return;
        timers_.erase(living);
        if (ec) co_return;
        // A fault never stops the worker thread.
        try {
          fire();
        } catch (...) {
          log_("data Worker: " + describeError(std::current_exception()));
        }
      },
      asio::detached);
  return [this, weak] {
    if (auto living = weak.lock()) {
      living->cancel();
      timers_.erase(living);
    }
  };
}

// One copy of the attached database to the host's mirror store: the new entry, or null
// when no database is attached.
asio::awaitable<json> SafetyCopyScheduler::takeCopy() {
  if (closing_) co_return co_await takeLastCopy();
  if (database_() == nullptr) co_return nullptr;
  // Damage must never reach the copies: the data is copied once its full check has passed.
  co_await untilCheckedInFull_();
  Database* db = database_();
  if (db == nullptr) co_return nullptr;
  sqlite3* source = db->raw();
  std::int64_t migration = migrationNumber(source).value_or(0);
  // The snapshot and its digest go in steps with the worker's other work between them; the
  // copy is the database as it stands when the last step ends.
  Bytes bytes = co_await snapshotDatabaseBytes(
      source,
      [this, source] {
        Database* now = database_();
        return now != nullptr && now->raw() == source;
      },
      yieldToWorker);
  std::string digest = co_await sha256HexInSlices(bytes, yieldToWorker);
  co_return co_await writeToMirror(std::move(bytes), std::move(digest), migration);
}

// The copy owed at close, read through a read-only connection of its own that reads the
// file alone (`immutable`: the shop's connection holds the file's exclusive lock), so that
// the queue and the close run between its steps. While the database is open its log is
// checkpointed into the file first and no checkpoint runs until the read ends: the file then
// holds every change committed before the read began and does not change under it (changes
// made meanwhile wait in the log for the next round). The close's checkpoint does change
// it: the read then starts over from the closed file, which holds everything once the close
// was clean.
asio::awaitable<json> SafetyCopyScheduler::takeLastCopy() {
  if (database_() != nullptr) {
    co_await untilCheckedInFull_();
  } else if (!checkedBeforeClose_) {
    throw std::runtime_error("the database closed before its full check had passed");
  }
  std::unique_ptr<Database> copy;
  std::int64_t migration = 0;
  std::uint64_t holds = 0;
  for (;;) {
    Database* db = database_();
    if (db != nullptr) {
      db->pragma("wal_checkpoint(TRUNCATE)");
      db->pragma("wal_autocheckpoint = 0");
    } else if (!std::filesystem::exists(cleanCloseMarker(file_))) {
      // The log of an unclean close may hold what the file lacks.
      throw std::runtime_error("the database did not close cleanly");
    }
    holds = changes_;
    const std::uint64_t round = fileChanges_;
    bool cut = false;
    std::exception_ptr failure;
    try {
      std::unique_ptr<Database> reader =
          Database::open(immutableUri(file_), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
      migration = migrationNumber(reader->raw()).value_or(0);
      std::uint64_t pageSize = 0;
      if (auto row = reader->get("PRAGMA page_size")) {
        pageSize = static_cast<std::uint64_t>(row->get<std::int64_t>(0));
      }
      auto stepped = [this, pageSize](int remaining, int total) {
        std::uint64_t size = static_cast<std::uint64_t>(total) * pageSize;
        progressed(static_cast<std::uint64_t>(total - remaining) * pageSize, 3 * size);
      };
      copy = co_await snapshotDatabase(
          reader->raw(), [this, round] { return fileChanges_ == round; }, yieldToWorker,
          kSnapshotPagesPerStep, stepped);
    } catch (...) {
      if (fileChanges_ != round) {
        cut = true;
      } else {
        failure = std::current_exception();
      }
    }
    if (Database* open = database_(); open != nullptr && open == db) {
      try {
        open->pragma("wal_autocheckpoint = 1000");
      } catch (...) {
        log_("The log's checkpoints could not be turned on again: " +
             describeError(std::current_exception()));
      }
    }
    if (failure) std::rethrow_exception(failure);
    if (!cut) break;
  }
  copiedChanges_ = holds;
  Bytes bytes = co_await imageInSlices(*copy, yieldToWorker);
  copy.reset();
  const std::uint64_t size = bytes.size();
  progressed(size, 3 * size);
  std::string digest = co_await sha256HexInSlices(bytes, yieldToWorker);
  progressed(2 * size, 3 * size);
  co_return co_await writeToMirror(std::move(bytes), std::move(digest), migration);
}

asio::awaitable<json> SafetyCopyScheduler::writeToMirror(Bytes bytes, std::string digest,
                                                         std::int64_t migration) {
  json entry;
  std::exception_ptr failure;
  try {
    entry = co_await mirror_.write(std::move(bytes), std::move(digest), migration);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!mirrorFailed_) {
      mirrorFailed_ = true;
      notice_({{"id", "mirror-failed"}, {"raised", true}});
    }
    std::rethrow_exception(failure);
  }
  if (mirrorFailed_) {
    mirrorFailed_ = false;
    notice_({{"id", "mirror-failed"}, {"raised", false}});
  }
  co_return entry;
}

}  // namespace vorn::data
