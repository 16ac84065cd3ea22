#include "data/worker.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <future>
#include <iostream>
#include <list>
#include <algorithm>
#include <vector>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <set>
#include <stdexcept>
#include <thread>

#include "data/database_holder.hpp"
#include "data/dispatcher.hpp"
#include "data/beside_stop.hpp"
#include "data/error_record.hpp"
#include "data/safety_copy.hpp"
#include "data/safety_copy_scheduler.hpp"

namespace vorn::data {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

// What other threads may post to: the worker's io_context while it exists.
struct Gate {
  std::mutex mutex;
  asio::io_context* ioc = nullptr;
  // Jobs running beside the worker on threads of their own; stop() waits for them, since
  // they read what the process owns (the schema's tables among them) until they end.
  int besideRunning = 0;
  std::condition_variable besideIdle;
  // Their threads, joined rather than left to end on their own: one still ending when the
  // process exits races the exit (the leak check at exit reads every live thread). A thread
  // that ended is joined when the next one starts, the rest when the worker stops.
  std::list<std::thread> beside;
  std::vector<std::thread::id> besideEnded;
  // Set once the worker stops: work beside it ends at its next step (data/beside_stop.hpp).
  std::atomic<bool> stopping{false};
};

// Joins the threads beside the worker that have ended; the gate's mutex is held.
void joinEnded(Gate& gate) {
  for (std::thread::id ended : gate.besideEnded) {
    auto t = std::find_if(gate.beside.begin(), gate.beside.end(),
                          [&](const std::thread& t) { return t.get_id() == ended; });
    if (t == gate.beside.end()) continue;
    t->join();
    gate.beside.erase(t);
  }
  gate.besideEnded.clear();
}

// One host call the worker is waiting for. Only the worker thread touches it; `resume`
// wraps the coroutine's completion handler.
struct HostWait {
  std::function<void(HostOutcome)> resume;
};

std::string textField(const json& message, const char* key) {
  auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

// The worker as its three parts put together: the operation queue (dispatcher.hpp), the
// database and its opening (database_holder.hpp) and the safety copy
// (safety_copy_scheduler.hpp). What stays here: the worker thread with its io_context, the
// gate through which other threads post to it, the routing of incoming messages, the host
// calls, and the operation context every operation and hook receives, answered by the
// parts.
class Worker::Impl final : public OperationContext {
 public:
  // The parts keep a reference to ioc_, which is declared last so that it goes first.
  explicit Impl(WorkerOptions options)
      : options_(std::move(options)),
        registry_(std::move(options_.areas)),
        clock_(options_.clock != nullptr ? *options_.clock : systemClock()),
        hostCalls_(options_.hostCalls ? options_.hostCalls : std::make_shared<HostCalls>()),
        manifest_({{"kind", "manifest"}, {"topics", registry_.manifest()}}),
        gate_(std::make_shared<Gate>()),
        mirror_([this](std::string path, json args) {
          return hostCall(std::move(path), std::move(args));
        }),
        database_(
            ioc_, options_.databasePath, clock_, registry_.areas(), *this, mirror_, sender(),
            [this] { dispatcher_.releaseWaiting(); }, logger(),
            [this](std::function<asio::awaitable<void>()> job) {
              dispatcher_.enqueue([job = std::move(job)](OperationContext&) { return job(); });
            },
            options_.beforeFullCheck),
        dispatcher_(ioc_, registry_, *this, database_, options_.appLock, sender(),
                    [this](std::vector<json> messages) { emitTogether(std::move(messages)); },
                    logger()),
        safetyCopy_(
            ioc_, options_.timers, [this](std::function<void()> fn) { onThread(std::move(fn)); },
            options_.databasePath, [this] { return database_.attached(); }, mirror_,
            [this](std::function<asio::awaitable<void>()> job) {
              dispatcher_.enqueue([job = std::move(job)](OperationContext&) { return job(); });
            },
            [this](json record) { notice(std::move(record)); }, logger(),
            [this] { return database_.untilCheckedInFull(); },
            [this] { return database_.checkedInFull(); }) {
    if (!options_.log) {
      options_.log = [](std::string_view line) { std::cerr << line << std::endl; };
    }
    // The first write listener: every change counts towards the next safety copy.
    dispatcher_.onWrite(
        [this](const std::vector<std::string>& topics) { safetyCopy_.written(topics); });
  }

  void start() {
    gate_->ioc = &ioc_;
    asio::post(ioc_, [this] { guarded([&] { emit(manifest_); }); });
    // A first start has nothing else to do until the page asks for the data.
    asio::post(ioc_, [this] { guarded([&] { database_.prepareNewShop(options_.newShopImage); }); });
    thread_ = std::thread([this] { ioc_.run(); });
  }

  void stop() {
    {
      std::unique_lock lock(gate_->mutex);
      gate_->ioc = nullptr;
      gate_->stopping = true;
      gate_->besideIdle.wait(lock, [&] { return gate_->besideRunning == 0; });
    }
    // Every one has left its work; what is left of each thread is its end.
    for (std::thread& t : gate_->beside) t.join();
    gate_->beside.clear();
    gate_->besideEnded.clear();
    work_.reset();
    ioc_.stop();
    if (thread_.joinable()) thread_.join();
    // Coroutines waiting for host calls or work beside the worker are owned by their
    // completion handlers; they are destroyed here, while the io_context they belong to still
    // exists. A waiting coroutine holds its own wait, so the handler is let go of first:
    // clearing the set alone would leave the coroutine and its wait holding each other.
    std::vector<std::function<void(HostOutcome)>> handlers;
    for (const auto& wait : waits_) handlers.push_back(std::exchange(wait->resume, nullptr));
    handlers.clear();
    waits_.clear();
    safetyCopy_.stop();
    database_.drop();
    dropLocals();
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
      database_.open(DatabaseHolder::Road::kLadder);
    } else if (kind == "choose") {
      std::string choice = textField(message, "choice");
      if (choice == "startEmpty") database_.open(DatabaseHolder::Road::kStartEmpty);
      if (choice == "recoverAnyway") database_.open(DatabaseHolder::Road::kRecoverAnyway);
    } else if (kind == "query" || kind == "command") {
      dispatcher_.receive(kind == "command", message.value("id", json()),
                          textField(message, "name"), message.value("args", json()));
    } else if (kind == "event") {
      dispatcher_.dispatchEvent(textField(message, "name"), message.value("payload", json()));
    }
    // Any other kind (host replies included: host calls are answered in process) is ignored.
  }

  void ask(bool command, std::string name, json args, Dispatcher::Answer answered) {
    if (closed_) return;
    dispatcher_.receive(command, json(), std::move(name), std::move(args), std::move(answered));
  }

  bool staffAllows(const std::string& need) {
    if (database_.attached() != nullptr) return dispatcher_.staffAllows(need);
    const json& last = database_.lastState();
    const std::string phase =
        last.is_object() && last.contains("state") ? textField(last["state"], "phase") : std::string();
    return phase == "noCopy" || phase == "newer" || phase == "storageError";
  }

  void replay() {
    dispatcher_.newPageSession();
    // The failed-copy notice belongs to a page; a new page starts without it.
    safetyCopy_.newPageSession();
    emit(manifest_);
    if (!database_.lastState().is_null()) emit(database_.lastState());
  }

  void notice(json notice) { emit({{"kind", "notice"}, {"notice", std::move(notice)}}); }

  void enqueue(Task task) { dispatcher_.enqueue(std::move(task)); }

  std::function<void()> onWrite(WriteListener listener) {
    return dispatcher_.onWrite(std::move(listener));
  }

  HostCalls& hostCalls() { return *hostCalls_; }

  // OperationContext

  Database& db() override { return database_.db(); }

  const std::string& orgId() const override { return database_.orgId(); }

  void organizationReplaced() override { database_.reloadOrganization(); }

  std::int64_t now() const override { return clock_.nowMs(); }

  void changed(const std::vector<std::string>& topics) override { dispatcher_.announce(topics); }

  asio::awaitable<json> hostCall(std::string path, json args) override {
    if (Database* db = database_.attached(); db && db->inTransaction()) {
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

  asio::awaitable<void> besideWorker(std::function<void()> job) override {
    auto wait = std::make_shared<HostWait>();
    waits_.insert(wait);
    HostOutcome outcome =
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(HostOutcome)>(
            [&](auto handler) {
              auto shared = std::make_shared<decltype(handler)>(std::move(handler));
              wait->resume = [shared](HostOutcome result) { (*shared)(std::move(result)); };
              // The thread holds only the job and the gate: a worker that stopped meanwhile
              // is never touched, the outcome is simply not posted.
              std::lock_guard launching(gate_->mutex);
              joinEnded(*gate_);
              ++gate_->besideRunning;
              gate_->beside.emplace_back([this, job = std::move(job), gate = gate_,
                           weak = std::weak_ptr<HostWait>(wait)]() mutable {
                HostOutcome result;
                runBesideWorker(&gate->stopping);
                try {
                  job();
                  result.ok = true;
                } catch (...) {
                  result.ok = false;
                  result.error = errorToWire(std::current_exception());
                }
                job = nullptr;
                std::lock_guard lock(gate->mutex);
                if (gate->ioc != nullptr) {
                  asio::post(*gate->ioc, [this, weak, result = std::move(result)]() mutable {
                    std::shared_ptr<HostWait> waiting = weak.lock();
                    if (!waiting) return;
                    waits_.erase(waiting);
                    waiting->resume(std::move(result));
                  });
                }
                --gate->besideRunning;
                gate->besideEnded.push_back(std::this_thread::get_id());
                gate->besideIdle.notify_all();
              });
            },
            asio::use_awaitable);
    if (!outcome.ok) throw errorFromWire(outcome.error);
  }

  std::function<void()> onEvent(std::string name, EventListener listener) override {
    return dispatcher_.onEvent(std::move(name), std::move(listener));
  }

  // The same rule as the check before every operation, for a permission that depends on
  // the operation's arguments.
  void requirePermission(std::string_view permission) override {
    dispatcher_.requirePermission(permission);
  }

  std::optional<std::string> currentStaffId() override {
    const Access* access = registry_.access();
    return access ? access->staffId(*this) : std::nullopt;
  }

  std::vector<std::uint8_t> exportBytes() override { return exportDatabaseBytes(db()); }

  asio::awaitable<void> untilCheckedInFull() override { co_await database_.untilCheckedInFull(); }

  asio::awaitable<json> mirrorNow(bool force) override {
    co_return co_await safetyCopy_.copyNow(force);
  }

  void replaceDatabase(std::span<const std::uint8_t> bytes) override { database_.replace(bytes); }

  std::optional<std::int64_t> recoveredFrom() const override { return database_.recoveredFrom(); }
  std::vector<std::function<void(Database& db)>> attachHooks() const override {
    return registryAttachHooks(registry_);
  }

  // Closing

  bool startLastCopy() { return safetyCopy_.startLastCopy(); }

  LastCopyProgress lastCopy() const { return safetyCopy_.lastCopy(); }

  void closeDatabase(std::shared_ptr<std::promise<void>> done) {
    if (closed_ || !database_.attached()) {
      closed_ = true;
      done->set_value();
      return;
    }
    closed_ = true;
    dispatcher_.enqueue([this, done](OperationContext&) -> asio::awaitable<void> {
      safetyCopy_.closing(database_.checkedInFull());
      database_.close();
      done->set_value();
      co_return;
    });
  }

 private:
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

  void emitTogether(std::vector<json> messages) {
    if (options_.sinkTogether) return options_.sinkTogether(std::move(messages));
    for (const json& message : messages) emit(message);
  }

  // The sink and the console, as the parts take them.
  std::function<void(const json& message)> sender() {
    return [this](const json& message) { emit(message); };
  }
  std::function<void(const std::string& line)> logger() {
    return [this](const std::string& line) { log(line); };
  }

  WorkerOptions options_;
  Registry registry_;
  const Clock& clock_;
  std::shared_ptr<HostCalls> hostCalls_;
  const json manifest_;
  std::shared_ptr<Gate> gate_;

  // Everything below is touched on the worker thread only.
  std::set<std::shared_ptr<HostWait>> waits_;
  MirrorAccess mirror_;
  DatabaseHolder database_;
  Dispatcher dispatcher_;
  SafetyCopyScheduler safetyCopy_;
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

void Worker::staffAllows(std::string need, std::function<void(bool allowed)> answered) {
  impl_->onThread([impl = impl_.get(), need = std::move(need), answered = std::move(answered)] {
    answered(impl->staffAllows(need));
  });
}

void Worker::ask(bool command, std::string name, json args,
                 std::function<void(const json& reply)> answered) {
  impl_->onThread([impl = impl_.get(), command, name = std::move(name), args = std::move(args),
                   answered = std::move(answered)]() mutable {
    impl->ask(command, std::move(name), std::move(args), std::move(answered));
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

bool Worker::startLastCopy() {
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = done->get_future();
  impl_->onThread([impl = impl_.get(), done]() { done->set_value(impl->startLastCopy()); });
  if (answer.wait_for(std::chrono::minutes(2)) != std::future_status::ready) return false;
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return false;  // the worker had already stopped
  }
}

LastCopyProgress Worker::lastCopy() const { return impl_->lastCopy(); }

void Worker::closeDatabase() {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> answer = done->get_future();
  impl_->onThread([impl = impl_.get(), done]() mutable { impl->closeDatabase(std::move(done)); });
  answer.wait_for(std::chrono::minutes(2));
}

void Worker::shutdown() {
  closeDatabase();
  impl_->stop();
}

void Worker::enqueue(Task task) {
  impl_->onThread(
      [impl = impl_.get(), task = std::move(task)]() mutable { impl->enqueue(std::move(task)); });
}

}  // namespace vorn::data
