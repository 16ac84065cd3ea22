// SafetyCopyScheduler: keeps a mirror copy of the shop's database close behind it. Every
// change announcement that counts as a change of the shop's data marks it and arms the
// copy timer (MirrorTimer, safety_copy.hpp), on a real timer of the worker's io_context or
// on the test's timer source; when it fires, a copy is started from the operation queue. A
// copy takes the attached database in steps of SQLite's online backup (the operations
// queued meanwhile run between the steps), hashes it in slices the same way, and has the
// host's mirror store write it while the queue goes on. The page
// hears of the first failed copy and of the next one that succeeds, once each per page
// session, through the notice {id: "mirror-failed", raised: true|false}.
//
// When the host closes, startLastCopy() takes the copy still owed beside the queue, reading
// the file through a read-only connection of its own, so that the queue and the close run
// between its steps: the close never waits for it, and the file is closed and marked clean
// whatever becomes of the copy. The close's checkpoint starts the read over from the closed
// file, and a change answered while the copy ran is copied in one more round, so the copy
// is the database as the close left it.
//
// Owned by the worker (worker.cpp), which lends it the mirror store and asks it for copies
// on demand (mirrorNow); the scheduler owns the copy timer and the real timers it starts.
// Worker thread only; a fire of the test's timer source, from any thread, is posted to it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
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
  // `checkedInFull` answers false, since the close cannot wait for a check. `file` is the
  // database's file, which the copy owed at close reads.
  SafetyCopyScheduler(boost::asio::io_context& ioc, TimerSource timers, Post post,
                      std::filesystem::path file, std::function<Database*()> database,
                      MirrorAccess& mirror,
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
  // The copy still owed when the host closes (data changed since the last copy, or a timed
  // copy is still under way), started now beside the queue; lastCopy() follows it. False
  // when one is owed but none will be taken: no database is attached, or the data has not
  // passed its full check.
  bool startLastCopy();
  // The database is about to close; `checkedInFull`: the data in use had passed its full
  // check, so the copy owed may go on reading the closed file.
  void closing(bool checkedInFull);
  // Any thread: how far the copy owed at close has come.
  LastCopyProgress lastCopy() const;
  // A new page has connected: it has not heard of an earlier failed copy.
  void newPageSession();
  // Drops the copy timer and every real timer; the worker thread has stopped.
  void stop();

 private:
  std::function<void()> schedule(std::int64_t delayMs, std::function<void()> fire);
  boost::asio::awaitable<nlohmann::json> takeCopy();
  boost::asio::awaitable<nlohmann::json> takeLastCopy();
  boost::asio::awaitable<nlohmann::json> writeToMirror(Bytes bytes, std::string digest,
                                                       std::int64_t migration);
  boost::asio::awaitable<void> lastCopyBesideTheQueue();
  void settleLastCopy(bool ok);
  // Worker thread: records progress for lastCopy().
  void progressed(std::uint64_t done, std::uint64_t total);

  boost::asio::io_context& ioc_;
  TimerSource timerSource_;
  Post post_;
  std::filesystem::path file_;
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
  // Set by startLastCopy(): every copy from then on is the one owed at close.
  bool closing_ = false;
  // Set by closing(): the data had passed its full check when the database closed.
  bool checkedBeforeClose_ = false;
  // Counts the writes of the file itself by the close; a read of it under way starts over.
  std::uint64_t fileChanges_ = 0;
  // Changes announced, and how many of them the last copy owed at close holds.
  std::uint64_t changes_ = 0;
  std::uint64_t copiedChanges_ = 0;
  mutable std::mutex progressLock_;
  LastCopyProgress progress_;
};

}  // namespace vorn::data
