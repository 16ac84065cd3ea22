#include "data/worker.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <deque>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/error_record.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/safety_copy.hpp"
#include "data/topics.hpp"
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
        gate_(std::make_shared<Gate>()),
        pool_(options_.databasePath),
        mirror_([this](std::string path, json args) { return hostCall(std::move(path), std::move(args)); }) {
    if (!options_.log) {
      options_.log = [](std::string_view line) { std::cerr << line << std::endl; };
    }
    // The safety copy's timer exists before any database is open; it arms on the first
    // change announced after that.
    timer_ = std::make_unique<MirrorTimer>(
        [this] { return takeSafetyCopy(); },
        [this](std::int64_t delayMs, std::function<void()> fire) {
          return schedule(delayMs, std::move(fire));
        },
        [this](std::function<asio::awaitable<void>()> job) {
          enqueue([job = std::move(job)](OperationContext&) { return job(); });
        },
        [this](const std::string& line) { log(line); });
    onWrite([this](const std::vector<std::string>& topics) {
      if (MirrorTimer::countsAsChange(topics)) timer_->touch();
    });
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
    // Timers belong to the io_context and go before it.
    timer_.reset();
    timers_.clear();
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
    if (closed_) return;
    if (kind == "start") {
      open(Road::kLadder);
    } else if (kind == "choose") {
      std::string choice = textField(message, "choice");
      if (choice == "startEmpty") open(Road::kStartEmpty);
      if (choice == "recoverAnyway") open(Road::kRecoverAnyway);
    } else if (kind == "query" || kind == "command") {
      receive(kind == "command", std::move(message));
    } else if (kind == "event") {
      dispatchEvent(textField(message, "name"), message.value("payload", json()));
    }
    // Any other kind (host replies included: host calls are answered in process) is ignored.
  }

  void replay() {
    ++generation_;
    // The failed-copy notice belongs to a page; a new page starts without it.
    mirrorFailed_ = false;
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

  std::vector<std::uint8_t> exportBytes() override { return exportDatabaseBytes(db()); }

  asio::awaitable<json> mirrorNow(bool force) override { co_return co_await timer_->flush(force); }

  std::optional<std::int64_t> recoveredFrom() const override { return recoveredFrom_; }

  // The same rule as the check before every operation, for a permission that depends on
  // the operation's arguments.
  void requirePermission(std::string_view permission) override {
    if (const Access* access = registry_.access(); access && !permission.empty()) {
      access->require(*this, permission);
    }
  }

  std::optional<std::string> currentStaffId() override {
    const Access* access = registry_.access();
    return access ? access->staffId(*this) : std::nullopt;
  }

  void replaceDatabase(std::span<const std::uint8_t> bytes) override {
    if (db().inTransaction()) throw std::logic_error("the database is replaced inside a transaction");
    Bytes kept = exportDatabaseBytes(*db_);
    tracker_.unwatch();
    db_->close();
    db_.reset();
    LogLine logLine = [this](std::string_view line) { log(std::string(line)); };
    std::unique_ptr<Database> fresh;
    try {
      pool_.replace(bytes);
      fresh = tryOpenForUse(pool_, logLine);
    } catch (...) {
      log("The restored file could not be opened: " + describeError(std::current_exception()));
    }
    if (fresh) {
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
      attach(std::move(back));
      throw DomainError("backup.restore_failed",
                        "The restored data failed its check, so the data in use was put back");
    }
    postState({{"phase", "storageError"}, {"text", kStorageFailedText}});
    throw DomainError("db.restore_back_failed",
                      "The data in use could not be put back; the safety copy holds it");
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

  enum class Road { kLadder, kRecoverAnyway, kStartEmpty };

  void open(Road road) {
    if (opening_ || db_) return;
    opening_ = true;
    asio::co_spawn(ioc_, openRoad(road), asio::detached);
  }

  asio::awaitable<void> openRoad(Road road) {
    std::exception_ptr failure;
    try {
      OpenContext ctx;
      ctx.pool = &pool_;
      ctx.mirror = &mirror_;
      ctx.report = [this](json phase) { postState(std::move(phase)); };
      ctx.log = [this](std::string_view line) { log(std::string(line)); };
      ctx.recoverAnyway = road == Road::kRecoverAnyway;
      OpenedDatabase opened;
      if (road == Road::kStartEmpty) {
        opened = co_await startEmpty(ctx);
      } else {
        opened = co_await openDatabase(ctx);
      }
      if (opened) {
        recoveredFrom_ = opened.recoveredFrom;
        attach(std::move(opened.db));
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      log("The data could not be opened: " + describeError(failure));
      postState(storageErrorPhase(failure));
    }
    opening_ = false;
  }

  void attach(std::unique_ptr<Database> opened) {
    // Every name comparison in SQL uses the worker's one rule (collation.hpp).
    registerNameRules(opened->raw());
    std::string orgId = ensureOrganization(*opened, clock_);
    tracker_.watch(opened->raw());
    // Writes made while opening, migrating and creating the organization are never
    // announced.
    tracker_.takeWrittenTopics();
    db_ = std::move(opened);
    orgId_ = std::move(orgId);
    if (attached_) {
      // A replaced (or reopened) database takes the old one's place; the queue goes on.
      releaseWaiting();
      return;
    }
    attached_ = true;
    for (const Area& area : registry_.areas()) {
      if (!area.onOpen) continue;
      try {
        area.onOpen(*this);
      } catch (...) {
        log("onOpen of " + std::string(area.name) +
            " failed: " + describeError(std::current_exception()));
      }
    }
    if (recoveredFrom_) {
      // Every cached result is read again from the restored data; the page hears it before
      // any reply.
      announce(std::vector<std::string>(allTopics().begin(), allTopics().end()));
    }
    releaseWaiting();
  }

  void releaseWaiting() {
    std::vector<Item> waiting = std::move(waitingLong_);
    waitingLong_.clear();
    for (Item& item : waiting) spawn(std::move(item));
    pump();
  }

  // The safety copy

  // Starts a timer on the worker's own clock source; `fire` runs on the worker thread.
  std::function<void()> schedule(std::int64_t delayMs, std::function<void()> fire) {
    if (options_.timers) {
      return options_.timers(delayMs, [this, fire = std::move(fire)] { onThread(fire); });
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
          if (!ec) guarded(fire);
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
  // when no database is attached. The page hears of the first failure and of the next
  // success through the `mirror-failed` notice.
  asio::awaitable<json> takeSafetyCopy() {
    if (!db_) co_return nullptr;
    Bytes bytes = exportDatabaseBytes(*db_);
    std::string digest = sha256Hex(bytes);
    std::int64_t migration = migrationNumber(db_->raw()).value_or(0);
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
        notice({{"id", "mirror-failed"}, {"raised", true}});
      }
      std::rethrow_exception(failure);
    }
    if (mirrorFailed_) {
      mirrorFailed_ = false;
      notice({{"id", "mirror-failed"}, {"raised", false}});
    }
    co_return entry;
  }

  // Closing
 public:
  void finalCopy(std::shared_ptr<std::promise<bool>> done) {
    if (!db_) {
      done->set_value(!timer_->dirty());
      return;
    }
    enqueue([this, done](OperationContext&) -> asio::awaitable<void> {
      bool ok = true;
      try {
        co_await timer_->flush(false);
      } catch (...) {
        log("The final safety copy could not be taken: " + describeError(std::current_exception()));
        ok = false;
      }
      done->set_value(ok);
    });
  }

  void shutdown(std::shared_ptr<std::promise<void>> done) {
    closed_ = true;
    if (!db_) {
      done->set_value();
      return;
    }
    enqueue([this, done](OperationContext&) -> asio::awaitable<void> {
      try {
        db_->pragma("wal_checkpoint(TRUNCATE)");
      } catch (...) {
        log("The database could not be checkpointed: " + describeError(std::current_exception()));
      }
      tracker_.unwatch();
      db_->close();
      db_.reset();
      done->set_value();
      co_return;
    });
  }

 private:

  // The operation queue

  void receive(bool command, json message) {
    Item item;
    item.kind = command ? Item::kCommand : Item::kQuery;
    item.id = message.value("id", json());
    item.name = textField(message, "name");
    item.args = message.value("args", json());
    item.generation = generation_;
    const RegistryEntry* entry = command ? registry_.command(item.name) : registry_.query(item.name);
    if (entry != nullptr && !entry->operation->needsData && !db_) {
      // It reads only its arguments: no reason to wait for a database (the gate inspects
      // a backup file before it asks for an empty shop).
      spawn(std::move(item));
      return;
    }
    if (command && entry != nullptr && entry->operation->isLong) {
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

  // The one place where every operation's permission is checked, before it runs: a
  // command while the host's app lock is engaged, and an operation whose `permission` the
  // current staff member lacks, are refused here whatever the page shows.
  void checkAccess(const RegistryEntry& entry, bool command) {
    // An operation that needs no data neither reads nor changes the shop: the lock does
    // not hold it (the data gate inspects a backup before the lock screen can show).
    if (command && entry.operation->needsData && options_.appLock && options_.appLock->locked()) {
      throw DomainError("lock.app_locked", "The app is locked: " + std::string(entry.operation->name));
    }
    requirePermission(entry.operation->permission);
  }

  asio::awaitable<json> invoke(const Operation& operation, bool command, json args) {
    if (const auto* run = std::get_if<SyncRun>(&operation.run)) {
      if (command && operation.needsData) co_return db_->transaction([&] { return (*run)(*this, args); });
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
      checkAccess(*entry, command);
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
    if (!db_) co_return;  // an operation that needs no data ran before any was attached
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
  DatabasePool pool_;
  MirrorAccess mirror_;
  std::unique_ptr<MirrorTimer> timer_;
  std::set<std::shared_ptr<asio::steady_timer>> timers_;
  std::optional<std::int64_t> recoveredFrom_;
  bool attached_ = false;
  bool mirrorFailed_ = false;
  bool closed_ = false;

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

bool Worker::finalCopy() {
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = done->get_future();
  impl_->onThread([impl = impl_.get(), done = std::move(done)]() mutable {
    impl->finalCopy(std::move(done));
  });
  // A copy of a large database takes seconds; a worker that never answers must not keep
  // the process from ending.
  if (answer.wait_for(std::chrono::minutes(2)) != std::future_status::ready) return false;
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return false;  // the worker had already stopped
  }
}

void Worker::shutdown() {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> answer = done->get_future();
  impl_->onThread([impl = impl_.get(), done = std::move(done)]() mutable {
    impl->shutdown(std::move(done));
  });
  answer.wait_for(std::chrono::minutes(2));
  impl_->stop();
}

void Worker::enqueue(Task task) {
  impl_->onThread(
      [impl = impl_.get(), task = std::move(task)]() mutable { impl->enqueue(std::move(task)); });
}

}  // namespace vorn::data
