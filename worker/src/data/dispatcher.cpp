#include "data/dispatcher.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <exception>
#include <stdexcept>
#include <variant>

#include "data/domain_error.hpp"
#include "data/error_record.hpp"
#include "data/open_database.hpp"
#include "data/sqlite_error.hpp"

namespace vorn::data {

namespace asio = boost::asio;
using nlohmann::json;

Dispatcher::Dispatcher(asio::io_context& ioc, const Registry& registry, OperationContext& ctx,
                       DatabaseHolder& database, std::shared_ptr<const AppLockGate> appLock,
                       Send send, SendTogether sendTogether, Log log)
    : ioc_(ioc),
      registry_(registry),
      ctx_(ctx),
      database_(database),
      appLock_(std::move(appLock)),
      send_(std::move(send)),
      sendTogether_(std::move(sendTogether)),
      log_(std::move(log)) {}

void Dispatcher::receive(bool command, json id, std::string name, json args, Answer answer) {
  Item item;
  item.answer = std::move(answer);
  item.kind = command ? Item::kCommand : Item::kQuery;
  item.id = std::move(id);
  item.name = std::move(name);
  item.args = std::move(args);
  item.generation = generation_;
  const RegistryEntry* entry = command ? registry_.command(item.name) : registry_.query(item.name);
  if (entry != nullptr && !entry->operation->needsData && !database_.attached()) {
    // It reads only its arguments: no reason to wait for a database (the gate inspects
    // a backup file before it asks for an empty shop).
    spawn(std::move(item));
    return;
  }
  if (entry != nullptr && entry->operation->isLong) {
    if (database_.attached()) {
      spawn(std::move(item));
    } else {
      waitingLong_.push_back(std::move(item));
    }
    return;
  }
  queue_.push_back(std::move(item));
  pump();
}

void Dispatcher::enqueue(Task task) {
  Item item;
  item.kind = Item::kTask;
  item.task = std::move(task);
  queue_.push_back(std::move(item));
  pump();
}

void Dispatcher::releaseWaiting() {
  std::vector<Item> waiting = std::move(waitingLong_);
  waitingLong_.clear();
  for (Item& item : waiting) spawn(std::move(item));
  pump();
}

void Dispatcher::newPageSession() { ++generation_; }

void Dispatcher::pump() {
  if (!database_.attached() || draining_ || queue_.empty()) return;
  draining_ = true;
  asio::co_spawn(ioc_, drain(), asio::detached);
}

asio::awaitable<void> Dispatcher::drain() {
  while (database_.attached() && !queue_.empty()) {
    Item item = std::move(queue_.front());
    queue_.pop_front();
    co_await runItem(std::move(item));
    // What arrived meanwhile (a page's message) joins the queue before the next item runs:
    // an item that queues its own successor (a kept table's next fill step) never holds it.
    co_await asio::post(ioc_, asio::use_awaitable);
  }
  draining_ = false;
}

void Dispatcher::spawn(Item item) {
  asio::co_spawn(ioc_, runItem(std::move(item)), asio::detached);
}

asio::awaitable<void> Dispatcher::runItem(Item item) {
  Item replyTo;
  replyTo.id = item.id;
  replyTo.generation = item.generation;
  replyTo.answer = item.answer;
  std::exception_ptr failure;
  try {
    if (item.kind == Item::kTask) {
      co_await runTask(std::move(item.task));
    } else {
      co_await runOperation(std::move(item));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  try {
    json noChange;
    reply(replyTo,
          {{"kind", "reply"}, {"id", replyTo.id}, {"ok", false}, {"error", errorToWire(failure)}},
          noChange);
  } catch (...) {
    log_("data Worker: a reply could not be posted");
  }
}

asio::awaitable<void> Dispatcher::runTask(Task task) {
  std::exception_ptr failure;
  try {
    co_await task(ctx_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log_("a queued task failed: " + describeError(failure));
}

// The one place where every operation's permission is checked, before it runs: a command
// while the host's app lock is engaged, and an operation whose `permission` the current
// staff member lacks, are refused here whatever the page shows.
void Dispatcher::checkAccess(const RegistryEntry& entry, bool command, bool fromPage) {
  // An operation that needs no data neither reads nor changes the shop: the lock does not
  // hold it (the data gate inspects a backup before the lock screen can show).
  if (command && entry.operation->needsData && appLock_ && appLock_->locked()) {
    throw DomainError("lock.app_locked",
                      "The app is locked: " + std::string(entry.operation->name));
  }
  // The host's own requests (its scheduled backups) act for no staff member: the staff
  // rules hold the page, and the host refuses a page's command before it asks for one.
  if (!fromPage) return;
  requirePermission(entry.operation->permission);
  const Access* access = registry_.access();
  if (!entry.operation->ownerOnly.empty() && access && access->ownerActs && !access->ownerActs(ctx_)) {
    throw DomainError("permission.denied", std::string(entry.operation->ownerOnly));
  }
}

bool Dispatcher::staffAllows(std::string_view need) {
  const Access* access = registry_.access();
  if (access == nullptr) return true;
  if (need == "owner") return !access->ownerActs || access->ownerActs(ctx_);
  try {
    requirePermission(need);
    return true;
  } catch (const DomainError&) {
    return false;
  }
}

void Dispatcher::requirePermission(std::string_view permission) {
  if (const Access* access = registry_.access(); access && !permission.empty()) {
    access->require(ctx_, permission);
  }
}

namespace {

bool isDatabaseStorageError(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const SqliteError&) {
    return isStorageError(failure);
  } catch (...) {
    return false;
  }
}

// An argument of the wrong shape that an operation's own reading tripped over (its declared
// shape checked it before it ran, so only a value the shape leaves open gets here): the
// page gets the field in its own words where the library names it (a key it looked for),
// else one sentence, never the library's text.
DomainError badArguments(const json::exception& wrong) {
  const std::string_view text = wrong.what();
  std::string field;
  if (wrong.id == 403) {  // key 'name' not found
    auto from = text.find("key '");
    auto to = text.rfind("' not found");
    if (from != std::string_view::npos && to != std::string_view::npos && to > from + 5) {
      field = std::string(text.substr(from + 5, to - from - 5));
    }
  }
  if (field.empty()) {
    return DomainError("worker.bad_args", "The arguments are not of the shape the operation takes");
  }
  return DomainError("worker.bad_args", "The argument \"" + field + "\" is missing", json{{"field", field}});
}

}  // namespace

asio::awaitable<json> Dispatcher::invoke(const Operation& operation, bool command, json args) {
  prepareArguments(operation, args);
  if (const auto* run = std::get_if<SyncRun>(&operation.run)) {
    auto answer = [&] {
      json value = (*run)(ctx_, args);
      checkAnswer(operation, value);
      return value;
    };
    if (command && operation.needsData) co_return database_.attached()->transaction(answer);
    co_return answer();
  }
  json value = co_await std::get<AsyncRun>(operation.run)(ctx_, std::move(args));
  checkAnswer(operation, value);
  co_return value;
}

asio::awaitable<void> Dispatcher::runOperation(Item item) {
  const bool command = item.kind == Item::kCommand;
  const RegistryEntry* entry = command ? registry_.command(item.name) : registry_.query(item.name);
  if (entry == nullptr) {
    replyWith(item, {{"code", "registry.unknown"}, {"message", item.name}});
    co_return;
  }
  json value;
  std::exception_ptr failure;
  try {
    checkAccess(*entry, command, !item.answer);
    value = co_await invoke(*entry->operation, command, std::move(item.args));
  } catch (const json::type_error& wrong) {
    failure = std::make_exception_ptr(badArguments(wrong));
  } catch (const json::out_of_range& wrong) {
    failure = std::make_exception_ptr(badArguments(wrong));
  } catch (const std::invalid_argument& wrong) {
    // An operation's own reader refused a value of the wrong kind or shape: the page gets
    // the reason, never "unexpected".
    failure = std::make_exception_ptr(DomainError("worker.bad_args", wrong.what()));
  } catch (...) {
    failure = std::current_exception();
  }
  if (Database* db = database_.attached(); db && db->inTransaction()) {
    // A transaction never outlives the operation that opened it.
    try {
      db->exec("ROLLBACK");
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (!failure) {
      failure = std::make_exception_ptr(std::logic_error(item.name + " left a transaction open"));
    }
  }
  if (failure) {
    // The writes may have been rolled back; announcing them makes the page read its cached
    // results again either way.
    json change;
    if (command) announce({}, &change);
    json error = errorToWire(failure);
    if (isStorageError(failure)) {
      // The storage's own words stay in the console; the page gets the storage text.
      log_(item.name + " failed on the storage: " + describeError(failure));
      error["message"] = std::string(kDiskFullText);
    }
    replyWith(item, std::move(error), std::move(change));
    // A database that can no longer write is let go: the page shows the storage error and
    // its Retry opens the file again once space is freed.
    if (isDatabaseStorageError(failure)) database_.lose(failure);
    co_return;
  }
  if (!command) {
    replyOk(item, std::move(value));
    co_return;
  }
  std::vector<std::string> declared(entry->operation->topics.begin(),
                                    entry->operation->topics.end());
  json change;
  std::vector<std::string> topics = announce(declared, &change);
  replyOk(item, std::move(value), std::move(change));
  // An operation that needs no data may have run before any database was attached.
  if (!database_.attached()) co_return;
  for (const Area& area : registry_.areas()) {
    if (!area.afterCommand) continue;
    try {
      area.afterCommand(ctx_, item.name, topics);
    } catch (...) {
      log_("afterCommand of " + std::string(area.name) +
           " failed: " + describeError(std::current_exception()));
    }
  }
  database_.afterCommand();
}

void Dispatcher::reply(const Item& item, const json& message, json& change) {
  // A reply to a page that has gone (a new page session started) is not sent; the change
  // goes to the page whoever asked.
  const bool toPage = !item.answer && item.generation == generation_;
  if (!change.is_null()) {
    json held = std::move(change);
    change = nullptr;
    // One write for both: a page that gets the change alone waits for its reply.
    if (toPage) return sendTogether_({std::move(held), message});
    send_(held);
  }
  if (item.answer) return item.answer(message);
  if (toPage) send_(message);
}

void Dispatcher::replyOk(const Item& item, json value, json change) {
  try {
    reply(item, {{"kind", "reply"}, {"id", item.id}, {"ok", true}, {"value", std::move(value)}},
          change);
  } catch (...) {
    replyWith(item, errorToWire(std::current_exception()), std::move(change));
  }
}

void Dispatcher::replyWith(const Item& item, json error, json change) {
  try {
    reply(item, {{"kind", "reply"}, {"id", item.id}, {"ok", false}, {"error", std::move(error)}},
          change);
  } catch (...) {
    log_("data Worker: a reply could not be posted");
  }
}

std::vector<std::string> Dispatcher::announce(const std::vector<std::string>& given,
                                              json* held) {
  std::vector<std::string> topics;
  auto add = [&topics](const std::string& topic) {
    if (std::find(topics.begin(), topics.end(), topic) == topics.end()) topics.push_back(topic);
  };
  for (const std::string& topic : given) add(topic);
  for (const std::string& topic : database_.takeWrittenTopics()) add(topic);
  if (topics.empty()) return topics;
  json message{{"kind", "changed"}, {"topics", topics}};
  if (held) {
    *held = std::move(message);
  } else {
    send_(message);
  }
  auto listeners = writeListeners_;
  for (const auto& [id, listener] : listeners) {
    try {
      listener(topics);
    } catch (...) {
      log_("a write listener failed: " + describeError(std::current_exception()));
    }
  }
  return topics;
}

void Dispatcher::dispatchEvent(const std::string& name, const json& payload) {
  auto found = eventListeners_.find(name);
  if (found == eventListeners_.end()) return;
  auto listeners = found->second;
  for (const auto& [id, listener] : listeners) {
    try {
      listener(payload);
    } catch (...) {
      log_("a listener of " + name + " failed: " + describeError(std::current_exception()));
    }
  }
}

std::function<void()> Dispatcher::onWrite(WriteListener listener) {
  std::uint64_t id = nextListener_++;
  writeListeners_.emplace_back(id, std::move(listener));
  return [this, id] {
    std::erase_if(writeListeners_, [id](const auto& entry) { return entry.first == id; });
  };
}

std::function<void()> Dispatcher::onEvent(std::string name, EventListener listener) {
  std::uint64_t id = nextListener_++;
  eventListeners_[name].emplace_back(id, std::move(listener));
  return [this, name, id] {
    auto found = eventListeners_.find(name);
    if (found == eventListeners_.end()) return;
    std::erase_if(found->second, [id](const auto& entry) { return entry.first == id; });
  };
}

}  // namespace vorn::data
