/*
 * Routes a call by path to the handler registered for it and carries one outcome back. serve()
 * files the handler under a new id, call() records a pending call under that id and runs the
 * handler, and a reply or a withdrawal settles it. Both tables live in one shared state behind one
 * mutex; tokens and pending calls hold it weakly, so they may outlast the router. Handlers and
 * callbacks run with the mutex released, so they can call the router again.
 */
#include "data/host_calls.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "data/error_record.hpp"

namespace vorn::data {

namespace {

nlohmann::json unavailable(const std::string& path) {
  return {{"code", "host.unavailable"}, {"message", path}};
}

}  // namespace

struct PendingHostCall {
  std::string path;
  std::uint64_t servingId;
  // Weak because the state owns its pending calls; a strong pointer would close a cycle.
  std::weak_ptr<HostCallState> state;
  HostCalls::Done done;
  std::atomic<bool> settled{false};

  void settle(HostOutcome outcome);
};

class HostCallState {
 public:
  struct Served {
    std::uint64_t id;
    HostCalls::Handler handler;
  };

  std::mutex mutex;
  // Starts at 1, as 0 means an empty token in Serving and no earlier handler in serve().
  std::uint64_t nextId = 1;
  std::map<std::string, Served, std::less<>> served;
  std::map<std::uint64_t, std::set<std::shared_ptr<PendingHostCall>>> pending;

  // Removes the served path of `id` and fails its pending calls.
  void withdraw(std::uint64_t id) {
    std::vector<std::shared_ptr<PendingHostCall>> orphans;
    {
      std::lock_guard lock(mutex);
      // Matched by id, not path: when serve() has replaced id 1 by 2, dropping token 1 must leave
      // the path served.
      for (auto it = served.begin(); it != served.end(); ++it) {
        if (it->second.id == id) {
          served.erase(it);
          break;
        }
      }
      if (auto found = pending.find(id); found != pending.end()) {
        orphans.assign(found->second.begin(), found->second.end());
        pending.erase(found);
      }
    }
    for (const auto& call : orphans)
      call->settle(HostOutcome{false, nullptr, unavailable(call->path)});
  }
};

void PendingHostCall::settle(HostOutcome outcome) {
  // Only the first of several racing answers gets past the exchange.
  if (settled.exchange(true)) return;
  if (auto shared = state.lock()) {
    std::lock_guard lock(shared->mutex);
    if (auto found = shared->pending.find(servingId); found != shared->pending.end()) {
      for (auto it = found->second.begin(); it != found->second.end(); ++it) {
        if (it->get() == this) {
          found->second.erase(it);
          break;
        }
      }
      if (found->second.empty()) shared->pending.erase(found);
    }
  }
  // Moved to a local so that what it captures is freed on return, even while a handler still keeps
  // copies of the reply.
  HostCalls::Done callback = std::move(done);
  done = nullptr;
  callback(std::move(outcome));
}

void HostReply::resolve(nlohmann::json value) const {
  call_->settle(HostOutcome{true, std::move(value), nullptr});
}

void HostReply::reject(nlohmann::json errorRecord) const {
  call_->settle(HostOutcome{false, nullptr, std::move(errorRecord)});
}

void HostReply::reject(std::exception_ptr error) const { reject(errorToWire(error)); }

void HostReply::fail(std::string text) const {
  reject(nlohmann::json{{"code", "unexpected"}, {"message", std::move(text)}});
}

HostCalls::Serving::Serving(Serving&& other) noexcept
    : state_(std::move(other.state_)), id_(other.id_) {
  other.id_ = 0;
}

HostCalls::Serving& HostCalls::Serving::operator=(Serving&& other) noexcept {
  if (this != &other) {
    withdraw();
    state_ = std::move(other.state_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

void HostCalls::Serving::withdraw() {
  if (id_ == 0) return;
  if (auto state = state_.lock()) state->withdraw(id_);
  id_ = 0;
}

HostCalls::HostCalls() : state_(std::make_shared<HostCallState>()) {}

HostCalls::~HostCalls() {
  // The router going away takes every server with it.
  std::vector<std::uint64_t> ids;
  {
    // The ids are copied first, since withdraw() takes the same mutex and changes the map.
    std::lock_guard lock(state_->mutex);
    for (const auto& [path, served] : state_->served) ids.push_back(served.id);
  }
  for (std::uint64_t id : ids) state_->withdraw(id);
}

HostCalls::Serving HostCalls::serve(std::string path, Handler handler) {
  std::uint64_t replaced = 0;
  std::uint64_t id;
  {
    std::lock_guard lock(state_->mutex);
    id = state_->nextId++;
    auto found = state_->served.find(path);
    if (found != state_->served.end()) {
      replaced = found->second.id;
      found->second = HostCallState::Served{id, std::move(handler)};
    } else {
      state_->served.emplace(std::move(path), HostCallState::Served{id, std::move(handler)});
    }
  }
  // The entry already carries the new id, so this only fails the calls made to the old handler.
  if (replaced != 0) state_->withdraw(replaced);
  return Serving(state_, id);
}

void HostCalls::call(const std::string& path, nlohmann::json args, Done done) {
  Handler handler;
  std::shared_ptr<PendingHostCall> pending;
  {
    std::lock_guard lock(state_->mutex);
    auto found = state_->served.find(path);
    if (found != state_->served.end()) {
      // Copied, so it can run unlocked and outlive a replacement.
      handler = found->second.handler;
      pending = std::make_shared<PendingHostCall>();
      pending->path = path;
      pending->servingId = found->second.id;
      pending->state = state_;
      pending->done = std::move(done);
      // Recorded before the handler runs, so that a withdrawal or an immediate answer finds it.
      state_->pending[found->second.id].insert(pending);
    }
  }
  if (!pending) {
    done(HostOutcome{false, nullptr, unavailable(path)});
    return;
  }
  HostReply reply(pending);
  try {
    handler(std::move(args), reply);
  } catch (...) {
    // Ignored when the handler answered before it threw.
    reply.reject(std::current_exception());
  }
}

}  // namespace vorn::data
