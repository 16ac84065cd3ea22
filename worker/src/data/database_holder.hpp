// DatabaseHolder: the shop's database as the worker holds it, from opening to close. When
// the page asks, it takes one of the roads of open_database.hpp (the recovery ladder, start
// empty, recover anyway), posting each phase as a `state` message and keeping the last one
// for a page that connects later. It attaches what a road opened: the name rules, the
// shop's organization, the planner's statistics, the write tracker, then, on the first attach only, the areas'
// onOpen hooks and, after a recovery, the announcement of every topic; then the operations
// that waited for a database are released. It puts other bytes in place of the database
// (putting the data in use back when they fail their check), and checkpoints and closes it
// at the end.
//
// The file's check: an open after a clean close, of a file as the worker left it
// (clean_close.hpp), takes the bounded check and owes the full one, which then runs on a
// thread of its own (full_check.hpp) while the shop is in use. Until a full check of the
// data in use has passed (at open, on a replacement, or that one), no safety copy is taken
// from it (untilCheckedInFull). When it fails, the database is closed between two
// operations and taken the ladder's way for a damaged file: its bytes kept, the newest good
// mirror copy restored. A clean close writes the marker again.
//
// Owned by the worker (worker.cpp), which lends it the mirror store, the clock, the areas
// and the operation context their hooks receive; the holder owns the open database, the
// database file and the write tracker. Worker thread only.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "data/database.hpp"
#include "data/dates.hpp"
#include "data/full_check.hpp"
#include "data/open_database.hpp"
#include "data/operation_context.hpp"
#include "data/registry.hpp"
#include "data/safety_copy.hpp"
#include "data/statistics.hpp"
#include "data/written_tables.hpp"

namespace vorn::data {

class DatabaseHolder {
 public:
  enum class Road { kLadder, kRecoverAnyway, kStartEmpty };
  // Puts a job in the operation queue, between two operations.
  using Run = std::function<void(std::function<boost::asio::awaitable<void>()> job)>;
  using Send = std::function<void(const nlohmann::json& message)>;
  using Log = std::function<void(const std::string& line)>;

  // `path` is the database file; `ctx` is what the onOpen hooks receive and what announces
  // topics; `send` posts the `state` messages; `releaseWaiting` starts the operations that
  // waited for a database; `log` writes a console line.
  DatabaseHolder(boost::asio::io_context& ioc, std::filesystem::path path, const Clock& clock,
                 const std::vector<Area>& areas, OperationContext& ctx, MirrorAccess& mirror,
                 Send send, std::function<void()> releaseWaiting, Log log, Run run,
                 std::function<void()> beforeFullCheck = nullptr);
  ~DatabaseHolder();
  DatabaseHolder(const DatabaseHolder&) = delete;
  DatabaseHolder& operator=(const DatabaseHolder&) = delete;

  // The attached database, or null while none is attached.
  Database* attached() { return db_.get(); }
  // The attached database; std::logic_error while none is attached.
  Database& db();
  // The id of the attached shop's organization.
  const std::string& orgId() const { return orgId_; }
  // Reads the organization id again, after the row was replaced in place.
  void reloadOrganization();
  // The time of the mirror copy the database was restored from at this start.
  std::optional<std::int64_t> recoveredFrom() const { return recoveredFrom_; }
  // The last `state` message posted, or null before the first.
  const nlohmann::json& lastState() const { return lastState_; }
  // The topics of the tables written since the last call (written_tables.hpp).
  std::vector<std::string> takeWrittenTopics() { return tracker_.takeWrittenTopics(); }
  // After a command, outside its transaction: the planner's statistics are refreshed when
  // it made a large write (statistics.hpp). A failure is written to the console.
  void afterCommand();

  // True when the data in use has passed a full check since it was opened or replaced.
  bool checkedInFull() const { return db_ && check_ == Check::kPassed; }
  // Waits while the full check of the data in use runs; throws when it has not passed (it
  // failed, or was stopped). Returns at once when no database is attached.
  boost::asio::awaitable<void> untilCheckedInFull();

  // When no database file exists yet, holds the new shop's database for the road that will
  // create it: `prepared` when given (made when the program was built), else one made now
  // (newShopImage). The worker asks at start, while the page is still loading.
  void prepareNewShop(std::span<const std::uint8_t> prepared = {});
  // Takes `road` unless a road is under way or a database is attached already.
  void open(Road road);
  // Puts `bytes` in place of the attached database, outside any transaction (std::logic_error
  // otherwise). When they fail their check the data in use is put back and
  // "backup.restore_failed" is thrown; when even that fails the page hears storageError,
  // "db.restore_back_failed" is thrown and no database stays attached.
  void replace(std::span<const std::uint8_t> bytes);
  // The database failed to write (disk full, I/O error): it is closed without a checkpoint
  // and the page hears storageError with the storage text of `failure`. What was committed
  // stays in the file and its log; operations wait until the page asks for a new start.
  void lose(std::exception_ptr failure);
  // Checkpoints the write-ahead log (a failure is only written down) and closes the
  // database; when both went well and the data did not fail its check, writes the
  // clean-close marker.
  void close();
  // Lets the database go without a checkpoint, once the worker thread has stopped.
  void drop();

 private:
  enum class Check { kOwed, kRunning, kPassed, kFailed };

  boost::asio::awaitable<void> openRoad(Road road);
  OpenContext openContext(bool recoverAnyway);
  // `announce`: a database restored from a mirror copy while the shop was in use; every
  // topic is announced as on a first start.
  void attach(std::unique_ptr<Database> opened, bool announce = false);
  void startFullCheck();
  void stopFullCheck();
  // Takes a step of the kept tables left to fill on the attached database; while some are
  // left, the next step waits in the queue behind what the page asked meanwhile. A step
  // of an earlier round (another database attached since) does nothing.
  void fillKeptStep(std::uint64_t round);
  // Runs the areas' warm hooks on the attached database, unless another was attached since.
  void warmAreas(std::uint64_t round);
  // Resumes, through the queue of posted work, every coroutine waiting for the check's end.
  void wakeCheckWaiters();
  void fullCheckDone(std::uint64_t round, FullCheck::Outcome outcome, const std::string& detail);
  boost::asio::awaitable<void> recoverInUse(std::uint64_t round);
  void postState(nlohmann::json phase);

  boost::asio::io_context& ioc_;
  const Clock& clock_;
  const std::vector<Area>& areas_;
  OperationContext& ctx_;
  MirrorAccess& mirror_;
  Send send_;
  std::function<void()> releaseWaiting_;
  Log log_;
  Run run_;
  // The coroutines waiting in untilCheckedInFull.
  std::vector<std::function<void()>> checkWaiters_;
  std::function<void()> beforeFullCheck_;
  DatabasePool pool_;

  // The tracker is declared after the database so that it stops watching before it closes.
  std::unique_ptr<Database> db_;
  WriteTracker tracker_;
  StatisticsKeeper statistics_;
  std::string orgId_;
  bool opening_ = false;
  bool attachedOnce_ = false;
  std::optional<std::int64_t> recoveredFrom_;
  // A new shop's database, made while the page loads when no database file exists yet;
  // dropped once a database is open.
  Bytes newShop_;
  nlohmann::json lastState_;
  Check check_ = Check::kOwed;
  // Counts the checks started; an outcome of an earlier one is ignored.
  std::uint64_t checkRound_ = 0;
  // Counts the attaches; the kept tables' steps of an earlier one end.
  std::uint64_t keptRound_ = 0;
  // Declared last: stopped first, while everything its outcome reaches still exists.
  std::unique_ptr<FullCheck> fullCheck_;
};

}  // namespace vorn::data
