// Dispatcher: the worker's operation queue and what answers the page's operations. It takes
// the `query` and `command` messages and runs them strictly one after another in arrival
// order (an operation that awaits a host call holds the queue until it finishes); long
// commands run beside the queue and interleave with it only at their awaits; an operation
// that needs no data runs at once, even before a database is attached. Before every
// operation it checks access: the app lock, then the operation's declared permission
// through the registry's data::Access. A command that finishes without awaiting runs in one
// transaction. It sends the replies (only to the page session that asked: see
// newPageSession()), announces `changed` with the given topics joined with the written
// tables' topics (a command's own `changed` goes out together with its reply), runs the
// areas' afterCommand hooks and hands the page's events to their listeners.
//
// Owned by the worker (worker.cpp), which lends it the registry, the operation context the
// operations receive and the database holder it asks for the database; the dispatcher owns
// the queue, the operations waiting for a database, the listeners and the page-session
// count. Worker thread only.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/app_lock_gate.hpp"
#include "data/database_holder.hpp"
#include "data/operation_context.hpp"
#include "data/registry.hpp"

namespace vorn::data {

class Dispatcher {
 public:
  using Task = std::function<boost::asio::awaitable<void>(OperationContext& ctx)>;
  using WriteListener = std::function<void(const std::vector<std::string>& topics)>;
  using Send = std::function<void(const nlohmann::json& message)>;
  using SendTogether = std::function<void(std::vector<nlohmann::json> messages)>;
  using Log = std::function<void(const std::string& line)>;

  // `send` posts one outgoing message, `sendTogether` several that go out at once; `log`
  // writes a console line. Null `appLock`: no lock.
  Dispatcher(boost::asio::io_context& ioc, const Registry& registry, OperationContext& ctx,
             DatabaseHolder& database, std::shared_ptr<const AppLockGate> appLock, Send send,
             SendTogether sendTogether, Log log);
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // The host's own answer to an operation it asked in process (not a page's).
  using Answer = std::function<void(const nlohmann::json& reply)>;

  // A `query` or `command` message, its fields already read. With `answer`, the reply goes
  // to it instead of the page, whatever page session comes and goes meanwhile.
  void receive(bool command, nlohmann::json id, std::string name, nlohmann::json args,
               Answer answer = nullptr);
  // Runs `task` in the queue as one more operation, after what is queued; a failure is
  // written to the console and the queue goes on.
  void enqueue(Task task);
  // A database has been attached: the long commands that waited for it start, then the queue.
  void releaseWaiting();
  // A new page has connected: replies to what was asked before are no longer sent.
  void newPageSession();

  // Posts `changed` with `given` joined with the written tables' topics, without repeats,
  // then calls the write listeners; posts nothing when that list is empty. Answers the list.
  // With `held`, the `changed` message is left there instead of posted (it goes out with a
  // reply).
  std::vector<std::string> announce(const std::vector<std::string>& given,
                                    nlohmann::json* held = nullptr);
  // Hands an `event` message to the listeners of its name.
  void dispatchEvent(const std::string& name, const nlohmann::json& payload);
  // Each answers a function that removes the listener.
  std::function<void()> onWrite(WriteListener listener);
  std::function<void()> onEvent(std::string name, EventListener listener);

  // Refuses with "permission.denied" when the current staff member lacks `permission`
  // (the staff area's rule); an empty permission, or no rule, allows.
  void requirePermission(std::string_view permission);
  // Whether the page's current staff session meets `need`: "owner" (the owner acts, as the
  // "owner" operations ask) or a permission. True without a staff rule.
  bool staffAllows(std::string_view need);

 private:
  struct Item {
    enum Kind { kQuery, kCommand, kTask } kind = kQuery;
    nlohmann::json id;
    std::string name;
    nlohmann::json args;
    std::uint64_t generation = 0;
    Task task;
    Answer answer;
  };

  void pump();
  boost::asio::awaitable<void> drain();
  void spawn(Item item);
  boost::asio::awaitable<void> runItem(Item item);
  boost::asio::awaitable<void> runTask(Task task);
  void checkAccess(const RegistryEntry& entry, bool command, bool fromPage);
  boost::asio::awaitable<nlohmann::json> invoke(const Operation& operation, bool command,
                                                nlohmann::json args);
  boost::asio::awaitable<void> runOperation(Item item);
  // `change`: a command's held `changed` (or null), posted before the reply, together with
  // it when the reply goes to the page; emptied once posted.
  void reply(const Item& item, const nlohmann::json& message, nlohmann::json& change);
  void replyOk(const Item& item, nlohmann::json value, nlohmann::json change = nullptr);
  void replyWith(const Item& item, nlohmann::json error, nlohmann::json change = nullptr);

  boost::asio::io_context& ioc_;
  const Registry& registry_;
  OperationContext& ctx_;
  DatabaseHolder& database_;
  std::shared_ptr<const AppLockGate> appLock_;
  Send send_;
  SendTogether sendTogether_;
  Log log_;

  bool draining_ = false;
  std::deque<Item> queue_;
  std::vector<Item> waitingLong_;
  std::uint64_t generation_ = 0;
  std::uint64_t nextListener_ = 1;
  std::vector<std::pair<std::uint64_t, WriteListener>> writeListeners_;
  std::map<std::string, std::vector<std::pair<std::uint64_t, EventListener>>> eventListeners_;
};

}  // namespace vorn::data
