// SafetyCopyScheduler: keeps a mirror copy of the shop's database close behind it. Every
// change announcement that counts as a change of the shop's data marks it and arms the
// copy timer (MirrorTimer, safety_copy.hpp), on a real timer of the worker's io_context or
// on the test's timer source; when it fires, a copy is started from the operation queue. A
// copy takes the attached database in steps of SQLite's online backup (the operations
// queued meanwhile run between the steps), hashes it in slices the same way, and has the
// host's mirror store write it while the queue goes on. The page
// hears of the first failed copy and of the next one that succeeds, once each per page
// session, through the notice {id: "mirror-failed", raised: true|false}. When the host
// closes, finalCopy() takes the copy still owed.
//
// Owned by the worker (worker.cpp), which lends it the mirror store and asks it for copies
// on demand (mirrorNow); the scheduler owns the copy timer and the real timers it starts.
// Worker thread only; a fire of the test's timer source, from any thread, is posted to it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "data/database.hpp"
#include "data/safety_copy.hpp"

namespace vorn::data {

class SafetyCopyScheduler {
 public:
  // As WorkerOptions::timers: starts a timer that calls `fire` from any thread and answers
  // a function that cancels it.
  using TimerSource =
      std::function<std::function<void()>(std::int64_t delayMs, std::function<void()> fire)>;
  // Runs a function on the worker thread, after what was posted before it.
  using Post = std::function<void(std::function<void()> fn)>;

  // `timers` null: real timers on `ioc`. `database` answers the attached database, or null
  // while none is attached; `run` puts a job in the operation queue; `notice` sends a
  // notice to the page; `log` writes a console line. No copy is taken of data that has not
  // passed its full check since it was opened: a copy waits on `untilCheckedInFull` (which
  // throws when the check did not pass), and the copy owed at close is not taken while
  // `checkedInFull` answers false, since the close cannot wait for a check.
  SafetyCopyScheduler(boost::asio::io_context& ioc, TimerSource timers, Post post,
                      std::function<Database*()> database, MirrorAccess& mirror,
                      MirrorTimer::Run run, std::function<void(nlohmann::json notice)> notice,
                      MirrorTimer::Log log,
                      std::function<boost::asio::awaitable<void>()> untilCheckedInFull,
                      std::function<bool()> checkedInFull);
  SafetyCopyScheduler(const SafetyCopyScheduler&) = delete;
  SafetyCopyScheduler& operator=(const SafetyCopyScheduler&) = delete;

  // The write listener: topics just announced as changed.
  void written(const std::vector<std::string>& topics);
  // A copy now: the new mirror entry, or null when nothing changed since the last copy (or
  // no database is attached); `force` copies anyway. A failed copy is thrown.
  boost::asio::awaitable<nlohmann::json> copyNow(bool force);
  // The copy still owed when the host closes, taken in the queue after what is queued;
  // `done` gets true when it was taken or none was needed, false when it failed. With no
  // database attached, true unless data changed.
  void finalCopy(std::shared_ptr<std::promise<bool>> done);
  // A new page has connected: it has not heard of an earlier failed copy.
  void newPageSession();
  // Drops the copy timer and every real timer; the worker thread has stopped.
  void stop();

 private:
  std::function<void()> schedule(std::int64_t delayMs, std::function<void()> fire);
  boost::asio::awaitable<nlohmann::json> takeCopy();

  boost::asio::io_context& ioc_;
  TimerSource timerSource_;
  Post post_;
  std::function<Database*()> database_;
  MirrorAccess& mirror_;
  MirrorTimer::Run run_;
  std::function<void(nlohmann::json notice)> notice_;
  MirrorTimer::Log log_;
  std::function<boost::asio::awaitable<void>()> untilCheckedInFull_;
  std::function<bool()> checkedInFull_;

  std::unique_ptr<MirrorTimer> timer_;
  std::set<std::shared_ptr<boost::asio::steady_timer>> timers_;
  bool mirrorFailed_ = false;
};

}  // namespace vorn::data
