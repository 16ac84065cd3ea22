// Worker: the data worker. It owns the shop's database, one thread and that thread's
// io_context; every operation, hook, listener and sink call runs on that thread. Queries
// and commands run strictly one after another in arrival order (an operation that awaits
// a host call holds the queue until it finishes); long commands run beside the queue and
// interleave with it only at their awaits. A command that finishes without awaiting runs
// in one transaction; no transaction is ever held across an await.
//
// Messages in (post): {kind: "start"}, {kind: "choose", choice: "startEmpty"|"recoverAnyway"}, {kind: "query"|"command",
// id, name, args}, {kind: "event", name, payload}. Messages out (the sink): "manifest",
// "state", "reply", "changed", "notice". Byte arrays are JSON binary values both ways.
// A command's `changed` goes out with its reply, together (sinkTogether), so that the page
// gets both at once.
// The one notice the worker raises itself is the failed safety copy:
// {kind: "notice", notice: {id: "mirror-failed", raised: true|false}} (raised once per page
// session at the first failed copy, cleared by the next copy that succeeds).
//
// The worker lives as long as the host, across page reloads. When a page connects, the
// host calls replay(): the sink then receives the manifest and the last state again, and
// replies to messages posted before replay() are no longer sent (they were asked by a page
// that is gone), so a new page never receives an answer to an id it did not send.
//
// Inside, three parts share the worker thread: the operation queue (dispatcher.hpp), the
// database from opening to close (database_holder.hpp) and the safety copy
// (safety_copy_scheduler.hpp); worker.cpp puts them together.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/app_lock_gate.hpp"
#include "data/dates.hpp"
#include "data/host_calls.hpp"
#include "data/operation_context.hpp"
#include "data/registry.hpp"
#include "data/safety_copy.hpp"

namespace vorn::data {

struct WorkerOptions {
  // The shop's database file (the host passes "<app folder>/db/vorn.db").
  std::filesystem::path databasePath;
  // The operation areas, in registry order.
  std::vector<Area> areas;
  // Receives every outgoing message, on the worker thread, one at a time, in order.
  std::function<void(const nlohmann::json& message)> sink;
  // Receives messages that go to the page together, in order, on the worker thread: a
  // command's `changed` and its reply. Null: each goes to `sink` in turn.
  std::function<void(std::vector<nlohmann::json> messages)> sinkTogether;
  // The host's in-process services; null: a router of the worker's own (nothing served).
  std::shared_ptr<HostCalls> hostCalls;
  // The clock behind the operation context's now(); null: the system clock. Must outlive
  // the worker.
  const Clock* clock = nullptr;
  // Console lines (failures that are written down and swallowed); null: standard error.
  std::function<void(std::string_view line)> log;
  // The host's app lock; while it is engaged every command is refused. Null: no lock.
  std::shared_ptr<const AppLockGate> appLock;
  // Starts a timer of `delayMs` milliseconds that calls `fire` (from any thread) and
  // answers a function that cancels it; null: real timers on the worker thread. Tests pass
  // a timer source they advance by hand, beside their Clock.
  std::function<std::function<void()>(std::int64_t delayMs, std::function<void()> fire)> timers;
  // A new shop's database made when the program was built (preparedNewShop()); the host
  // passes it so that a first start writes it instead of running the migrations. Empty:
  // the worker makes that image itself at start (newShopImage).
  std::span<const std::uint8_t> newShopImage;
  // Tests only: called on the full check's own thread before the check reads the file (a
  // test holds the check there); null: nothing.
  std::function<void()> beforeFullCheck;
};

class Worker {
 public:
  using WriteListener = std::function<void(const std::vector<std::string>& topics)>;
  using Task = std::function<boost::asio::awaitable<void>(OperationContext& ctx)>;

  // Assembles the registry (a fault there throws std::runtime_error and no thread starts),
  // starts the worker thread and posts the manifest as the first message.
  explicit Worker(WorkerOptions options);
  // Stops the thread; operations not yet run are dropped, the database is closed.
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Any thread: hands the worker one incoming message.
  void post(nlohmann::json message);
  // Any thread: starts a new page session (see above).
  void replay();
  // Any thread: sends a `notice` message ({kind: "notice", notice}) to the page.
  void notice(nlohmann::json notice);

  HostCalls& hostCalls();

  // Any thread. The host's own query or command, run in the queue like a page's, its
  // reply ({kind: "reply", ok, value | error}) handed to `answered` on the worker thread
  // instead of the page. Dropped unanswered when the worker stops first.
  void ask(bool command, std::string name, nlohmann::json args,
           std::function<void(const nlohmann::json& reply)> answered);

  // Any thread. Whether the page's current staff session meets `need` ("owner", or a
  // permission name), answered on the worker thread by the staff rules over the attached
  // database. With no database, only the data gate's screens (the shop could not be opened,
  // nobody is signed in, and restoring is the way back) answer true; before the first open
  // and while one is under way the answer is false. Dropped unanswered when the worker stops
  // first.
  void staffAllows(std::string need, std::function<void(bool allowed)> answered);

  // Worker thread only. Calls `listener` with the topics of every `changed` message right
  // after it is posted (a command's own: just before it goes out with the reply); the
  // returned function removes it.
  std::function<void()> onWrite(WriteListener listener);
  // Worker thread only. Listens to the page's `event` messages of `name`.
  std::function<void()> onEvent(std::string name, EventListener listener);
  // Any thread. Runs `task` in the operation queue as one more operation, after the
  // database is attached and after everything queued before it; the queue goes on whether
  // it succeeds or fails (a failure is written to the console).
  void enqueue(Task task);

  // Closing, for the host once the main page is gone (whether or not it ran its close
  // tasks), in this order. Any thread but the worker's.
  // Starts the safety copy still owed (data changed since the last copy) beside the queue,
  // on a read-only connection of its own, and answers at once: false when one is owed but
  // none will be taken (no database is open, or the data has not passed its full check).
  // The queue goes on meanwhile, and the close runs between the copy's steps.
  bool startLastCopy();
  // Lets the operations already queued finish, checkpoints the write-ahead log, closes the
  // database and writes the clean-close marker; blocks until done. It never waits for the
  // copy, which goes on reading the closed file. Later messages are dropped.
  void closeDatabase();
  // How far the copy started by startLastCopy() has come; settled once it was written,
  // failed or none was owed.
  LastCopyProgress lastCopy() const;
  // Closes the database when closeDatabase() has not, and stops the worker thread; a copy
  // still under way is dropped unwritten (the mirror store keeps the copies it had).
  void shutdown();

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace vorn::data
