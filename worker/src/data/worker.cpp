#include "data/worker.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "data/error_record.hpp"
#include "data/open_database.hpp"
#include "data/organization.hpp"
#include "data/written_tables.hpp"

namespace vorn::data {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

// What other threads may post to: the worker's io_context while it exists.
struct Gate {
  std::mutex mutex;
  asio::io_context* ioc = nullptr;
};

// One host call the worker is waiting for. Only the worker thread touches it; `resume`
// wraps the coroutine's completion handler.
struct HostWait {
  std::function<void(HostOutcome)> resume;
};

}  // namespace

class Worker::Impl final : public OperationContext {
 public:
  explicit Impl(WorkerOptions options)
      : options_(std::move(options)),
        registry_(std::move(options_.areas)),
        clock_(options_.clock != nullptr ? *options_.clock : systemClock()),
        hostCalls_(options_.hostCalls ? options_.hostCalls : std::make_shared<HostCalls>()),
        manifest_({{"kind", "manifest"}, {"topics", registry_.manifest()}}),
        gate_(std::make_shared<Gate>()) {
    if (!options_.log) {
      options_.log = [](std::string_view line) { std::cerr << line << std::endl; };
    }
  }

  void start() {
    gate_->ioc = &ioc_;
    asio::post(ioc_, [this] { guarded([&] { emit(manifest_); }); });
    thread_ = std::thread([this] { ioc_.run(); });
  }

  void stop() {
    {
      std::lock_guard lock(gate_->mutex);
      gate_->ioc = nullptr;
    }
    work_.reset();
    ioc_.stop();
    if (thread_.joinable()) thread_.join();
    // Coroutines waiting for host calls are owned by their completion handlers; they are
    // destroyed here, while the io_context they belong to still exists.
    waits_.clear();
    tracker_.unwatch();
    db_.reset();
  }

  // Runs `fn` on the worker thread after everything posted before it.
  template <class Fn>
  void onThread(Fn fn) {
    std::lock_guard lock(gate_->mutex);
    if (gate_->ioc != nullptr)
      asio::post(*gate_->ioc, [this, fn = std::move(fn)]() mutable { guarded(fn); });
  }

  void handle(json message) {
    std::string kind = textField(message, "kind");
    if (kind == "start") {
      open(false);
    } else if (kind == "choose") {
      open(textField(message, "choice") == "startEmpty");
    } else if (kind == "query" || kind == "command") {
      receive(kind == "command", std::move(message));
    } else if (kind == "event") {
      dispatchEvent(textField(message, "name"), message.value("payload", json()));
    }
    // Any other kind (host replies included: host calls are answered in process) is ignored.
  }

  void replay() {
    ++generation_;
    emit(manifest_);
    if (!lastState_.is_null()) emit(lastState_);
  }

  void notice(json notice) { emit({{"kind", "notice"}, {"notice", std::move(notice)}}); }

  void enqueue(Task task) {
    Item item;
    item.kind = Item::kTask;
    item.task = std::move(task);
    queue_.push_back(std::move(item));
    pump();
  }

  std::function<void()> onWrite(WriteListener listener) {
    std::uint64_t id = nextListener_++;
    writeListeners_.emplace_back(id, std::move(listener));
    return [this, id] {
      std::erase_if(writeListeners_, [id](const auto& entry) { return entry.first == id; });
    };
  }

  HostCalls& hostCalls() { return *hostCalls_; }

  // OperationContext

  Database& db() override {
    if (!db_) throw std::logic_error("no database is attached");
    return *db_;
  }

  const std::string& orgId() const override { return orgId_; }

  std::int64_t now() const override { return clock_.nowMs(); }

  void changed(const std::vector<std::string>& topics) override { announce(topics); }

  asio::awaitable<json> hostCall(std::string path, json args) override {
    if (db_ && db_->inTransaction()) {
      throw std::logic_error("host call " + path + " inside a transaction");
    }
    auto wait = std::make_shared<HostWait>();
    waits_.insert(wait);
    HostOutcome outcome =
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(HostOutcome)>(
            [&](auto handler) {
              auto shared = std::make_shared<decltype(handler)>(std::move(handler));
              wait->resume = [shared](HostOutcome result) { (*shared)(std::move(result)); };
              hostCalls_->call(
                  path, std::move(args),
                  [this, gate = gate_, weak = std::weak_ptr<HostWait>(wait)](HostOutcome result) {
                    std::lock_guard lock(gate->mutex);
                    if (gate->ioc == nullptr) return;
                    asio::post(*gate->ioc, [this, weak, result = std::move(result)]() mutable {
                      std::shared_ptr<HostWait> waiting = weak.lock();
                      if (!waiting) return;
                      waits_.erase(waiting);
                      waiting->resume(std::move(result));
                    });
                  });
            },
            asio::use_awaitable);
    if (!outcome.ok) throw errorFromWire(outcome.error);
    co_return std::move(outcome.value);
  }

  std::function<void()> onEvent(std::string name, EventListener listener) override {
    std::uint64_t id = nextListener_++;
    eventListeners_[name].emplace_back(id, std::move(listener));
    return [this, name, id] {
      auto found = eventListeners_.find(name);
      if (found == eventListeners_.end()) return;
      std::erase_if(found->second, [id](const auto& entry) { return entry.first == id; });
    };
  }

 private:
  struct Item {
    enum Kind { kQuery, kCommand, kTask } kind = kQuery;
    json id;
    std::string name;
    json args;
    std::uint64_t generation = 0;
    Task task;
  };

  static std::string textField(const json& message, const char* key) {
    auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : "";
  }

  // Runs `fn`, writing any failure to the console, so that a fault never stops the thread.
  template <class Fn>
  void guarded(Fn&& fn) {
    try {
      fn();
    } catch (...) {
      log("data Worker: " + describeError(std::current_exception()));
    }
  }

  void log(const std::string& line) { options_.log(line); }

  void emit(const json& message) {
    if (options_.sink) options_.sink(message);
  }

  void postState(json phase) {
    lastState_ = {{"kind", "state"}, {"state", std::move(phase)}};
    emit(lastState_);
  }

  // Opening

  void open(bool startEmpty) {
    if (opening_ || db_) return;
    opening_ = true;
    try {
      if (startEmpty) {
        // Starting from an empty database needs the mirror store, which sets the old
        // copies aside first; until it exists the choice is refused as a storage failure.
        throw std::runtime_error("starting with an empty database is not available");
      }
      auto opened = openDatabase(
          options_.databasePath, [this](json phase) { postState(std::move(phase)); },
          [this](std::string_view line) { log(std::string(line)); });
      if (opened) attach(std::move(opened));
    } catch (...) {
      std::exception_ptr error = std::current_exception();
      log("The data could not be opened: " + describeError(error));
      postState(storageErrorPhase(error));
    }
    opening_ = false;
  }

  void attach(std::unique_ptr<Database> opened) {
    std::string orgId = ensureOrganization(*opened, clock_);
    tracker_.watch(opened->raw());
    // Writes made while opening, migrating and creating the organization are never
    // announced.
    tracker_.takeWrittenTopics();
    db_ = std::move(opened);
    orgId_ = std::move(orgId);
    for (const Area& area : registry_.areas()) {
      if (!area.onOpen) continue;
      try {
        area.onOpen(*this);
      } catch (...) {
        log("onOpen of " + std::string(area.name) +
            " failed: " + describeError(std::current_exception()));
      }
    }
    std::vector<Item> waiting = std::move(waitingLong_);
    waitingLong_.clear();
    for (Item& item : waiting) spawn(std::move(item));
    pump();
  }

  // The operation queue

  void receive(bool command, json message) {
    Item item;
    item.kind = command ? Item::kCommand : Item::kQuery;
    item.id = message.value("id", json());
    item.name = textField(message, "name");
    item.args = message.value("args", json());
    item.generation = generation_;
    const RegistryEntry* entry = command ? registry_.command(item.name) : nullptr;
    if (entry != nullptr && entry->operation->isLong) {
      if (db_) {
        spawn(std::move(item));
      } else {
        waitingLong_.push_back(std::move(item));
      }
      return;
    }
    queue_.push_back(std::move(item));
    pump();
  }

  void pump() {
    if (!db_ || draining_ || queue_.empty()) return;
    draining_ = true;
    asio::co_spawn(ioc_, drain(), asio::detached);
  }

  asio::awaitable<void> drain() {
    while (db_ && !queue_.empty()) {
      Item item = std::move(queue_.front());
      queue_.pop_front();
      co_await runItem(std::move(item));
    }
    draining_ = false;
  }

  void spawn(Item item) { asio::co_spawn(ioc_, runItem(std::move(item)), asio::detached); }

  asio::awaitable<void> runItem(Item item) {
    json id = item.id;
    std::uint64_t generation = item.generation;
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
      reply(generation,
            {{"kind", "reply"}, {"id", id}, {"ok", false}, {"error", errorToWire(failure)}});
    } catch (...) {
      log("data Worker: a reply could not be posted");
    }
  }

  asio::awaitable<void> runTask(Task task) {
    std::exception_ptr failure;
    try {
      co_await task(*this);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) log("a queued task failed: " + describeError(failure));
  }

  // The one place where an operation's permission is checked. Staff accounts and their
  // sessions do not exist yet, so nothing is refused here today; with them, an operation
  // whose `permission` the signed-in member lacks is refused at this point, before it runs.
  void requirePermission(const RegistryEntry&) {}

  asio::awaitable<json> invoke(const Operation& operation, bool command, json args) {
    if (const auto* run = std::get_if<SyncRun>(&operation.run)) {
      if (command) co_return db_->transaction([&] { return (*run)(*this, args); });
      co_return (*run)(*this, args);
    }
    co_return co_await std::get<AsyncRun>(operation.run)(*this, std::move(args));
  }

  asio::awaitable<void> runOperation(Item item) {
    const bool command = item.kind == Item::kCommand;
    const RegistryEntry* entry =
        command ? registry_.command(item.name) : registry_.query(item.name);
    if (entry == nullptr) {
      replyWith(item, {{"code", "registry.unknown"}, {"message", item.name}});
      co_return;
    }
    json value;
    std::exception_ptr failure;
    try {
      requirePermission(*entry);
      value = co_await invoke(*entry->operation, command, std::move(item.args));
    } catch (...) {
      failure = std::current_exception();
    }
    if (db_ && db_->inTransaction()) {
      // A transaction never outlives the operation that opened it.
      db_->exec("ROLLBACK");
      if (!failure) {
        failure = std::make_exception_ptr(std::logic_error(item.name + " left a transaction open"));
      }
    }
    if (failure) {
      // The writes may have been rolled back; announcing them makes the page read its
      // cached results again either way.
      if (command) announce({});
      replyWith(item, errorToWire(failure));
      co_return;
    }
    if (!command) {
      replyOk(item, std::move(value));
      co_return;
    }
    std::vector<std::string> declared(entry->operation->topics.begin(),
                                      entry->operation->topics.end());
    std::vector<std::string> topics = announce(declared);
    replyOk(item, std::move(value));
    for (const Area& area : registry_.areas()) {
      if (!area.afterCommand) continue;
      try {
        area.afterCommand(*this, item.name, topics);
      } catch (...) {
        log("afterCommand of " + std::string(area.name) +
            " failed: " + describeError(std::current_exception()));
      }
    }
  }

  void reply(std::uint64_t generation, const json& message) {
    // A reply to a page that has gone (replay() started a new session) is not sent.
    if (generation != generation_) return;
    emit(message);
  }

  void replyOk(const Item& item, json value) {
    try {
      reply(item.generation,
            {{"kind", "reply"}, {"id", item.id}, {"ok", true}, {"value", std::move(value)}});
    } catch (...) {
      replyWith(item, errorToWire(std::current_exception()));
    }
  }

  void replyWith(const Item& item, json error) {
    try {
      reply(item.generation,
            {{"kind", "reply"}, {"id", item.id}, {"ok", false}, {"error", std::move(error)}});
    } catch (...) {
      log("data Worker: a reply could not be posted");
    }
  }

  // Posts `changed` with `given` joined with the written tables' topics, without repeats.
  std::vector<std::string> announce(const std::vector<std::string>& given) {
    std::vector<std::string> topics;
    auto add = [&topics](const std::string& topic) {
      if (std::find(topics.begin(), topics.end(), topic) == topics.end()) topics.push_back(topic);
    };
    for (const std::string& topic : given) add(topic);
    for (const std::string& topic : tracker_.takeWrittenTopics()) add(topic);
    if (topics.empty()) return topics;
    emit({{"kind", "changed"}, {"topics", topics}});
    auto listeners = writeListeners_;
    for (const auto& [id, listener] : listeners) {
      try {
        listener(topics);
      } catch (...) {
        log("a write listener failed: " + describeError(std::current_exception()));
      }
    }
    return topics;
  }

  void dispatchEvent(const std::string& name, const json& payload) {
    auto found = eventListeners_.find(name);
    if (found == eventListeners_.end()) return;
    auto listeners = found->second;
    for (const auto& [id, listener] : listeners) {
      try {
        listener(payload);
      } catch (...) {
        log("a listener of " + name + " failed: " + describeError(std::current_exception()));
      }
    }
  }

  WorkerOptions options_;
  Registry registry_;
  const Clock& clock_;
  std::shared_ptr<HostCalls> hostCalls_;
  const json manifest_;
  std::shared_ptr<Gate> gate_;

  // Everything below is touched on the worker thread only.
  std::unique_ptr<Database> db_;
  std::string orgId_;
  WriteTracker tracker_;
  bool opening_ = false;
  bool draining_ = false;
  std::deque<Item> queue_;
  std::vector<Item> waitingLong_;
  std::uint64_t generation_ = 0;
  json lastState_;
  std::uint64_t nextListener_ = 1;
  std::vector<std::pair<std::uint64_t, WriteListener>> writeListeners_;
  std::map<std::string, std::vector<std::pair<std::uint64_t, EventListener>>> eventListeners_;
  std::set<std::shared_ptr<HostWait>> waits_;

  // Declared last so that it is destroyed first, before the state its handlers refer to.
  asio::io_context ioc_{1};
  asio::executor_work_guard<asio::io_context::executor_type> work_{ioc_.get_executor()};
  std::thread thread_;
};

Worker::Worker(WorkerOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
  impl_->start();
}

Worker::~Worker() { impl_->stop(); }

void Worker::post(json message) {
  impl_->onThread([impl = impl_.get(), message = std::move(message)]() mutable {
    impl->handle(std::move(message));
  });
}

void Worker::replay() {
  impl_->onThread([impl = impl_.get()] { impl->replay(); });
}

void Worker::notice(json notice) {
  impl_->onThread([impl = impl_.get(), notice = std::move(notice)]() mutable {
    impl->notice(std::move(notice));
  });
}

HostCalls& Worker::hostCalls() { return impl_->hostCalls(); }

std::function<void()> Worker::onWrite(WriteListener listener) {
  return impl_->onWrite(std::move(listener));
}

std::function<void()> Worker::onEvent(std::string name, EventListener listener) {
  return impl_->onEvent(std::move(name), std::move(listener));
}

void Worker::enqueue(Task task) {
  impl_->onThread(
      [impl = impl_.get(), task = std::move(task)]() mutable { impl->enqueue(std::move(task)); });
}

}  // namespace vorn::data
