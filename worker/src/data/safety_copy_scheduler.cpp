#include "data/safety_copy_scheduler.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <exception>

#include "data/error_record.hpp"
#include "data/migrations.hpp"

namespace vorn::data {

namespace asio = boost::asio;
using nlohmann::json;

SafetyCopyScheduler::SafetyCopyScheduler(asio::io_context& ioc, TimerSource timers, Post post,
                                         std::function<Database*()> database, MirrorAccess& mirror,
                                         MirrorTimer::Run run,
                                         std::function<void(json notice)> notice,
                                         MirrorTimer::Log log,
                                         std::function<asio::awaitable<void>()> untilCheckedInFull,
                                         std::function<bool()> checkedInFull)
    : ioc_(ioc),
      timerSource_(std::move(timers)),
      post_(std::move(post)),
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
  if (MirrorTimer::countsAsChange(topics)) timer_->touch();
}

asio::awaitable<json> SafetyCopyScheduler::copyNow(bool force) {
  co_return co_await timer_->flush(force);
}

void SafetyCopyScheduler::finalCopy(std::shared_ptr<std::promise<bool>> done) {
  if (database_() == nullptr) {
    done->set_value(!timer_->dirty());
    return;
  }
  if (timer_->dirty() && !checkedInFull_()) {
    log_("The last safety copy was not taken: the data in use has not finished its full check");
    done->set_value(false);
    return;
  }
  run_([this, done]() -> asio::awaitable<void> {
    bool ok = true;
    try {
      co_await timer_->flush(false);
    } catch (...) {
      log_("The final safety copy could not be taken: " + describeError(std::current_exception()));
      ok = false;
    }
    done->set_value(ok);
  });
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
