#include "core/worker_operations.hpp"

#include <atomic>
#include <future>
#include <memory>

#include "core/call.hpp"

namespace vorn::host {
// The one answer of a request: the reply, or "worker.unavailable" when the worker dropped
// the request unanswered (it stopped first) and its last copy of the callback goes, or when
// the worker is disconnected first. Answered once, from whichever thread comes first.
struct WorkerOperations::Pending {
  std::promise<nlohmann::json> reply;
  std::atomic<bool> answered = false;
  void answer(const nlohmann::json& message) {
    if (answered.exchange(true)) return;
    reply.set_value(message);
  }
  ~Pending() { answer(unavailable()); }
  static nlohmann::json unavailable() {
    return nlohmann::json{{"ok", false}, {"error", {{"code", kWorkerUnavailable}}}};
  }
};

void WorkerOperations::connect(Asker asker) {
  std::lock_guard g(lock_);
  asker_ = std::move(asker);
}

void WorkerOperations::disconnect() {
  std::vector<std::weak_ptr<Pending>> waiting;
  {
    std::lock_guard g(lock_);
    asker_ = nullptr;
    waiting.swap(pending_);
  }
  for (const auto& weak : waiting)
    if (auto pending = weak.lock()) pending->answer(Pending::unavailable());
}

nlohmann::json WorkerOperations::ask(bool command, const std::string& name,
                                     nlohmann::json args) const {
  Asker asker;
  auto pending = std::make_shared<Pending>();
  std::future<nlohmann::json> reply = pending->reply.get_future();
  {
    std::lock_guard g(lock_);
    asker = asker_;
    if (asker) {
      std::erase_if(pending_, [](const std::weak_ptr<Pending>& p) { return p.expired(); });
      pending_.push_back(pending);
    }
  }
  if (!asker) throw CommandFailure(std::string(kWorkerUnavailable));
  // The callback holds the only strong reference: a worker that drops it unanswered answers
  // the request as unavailable.
  asker(command, name, std::move(args),
        [pending = std::move(pending)](const nlohmann::json& message) { pending->answer(message); });
  nlohmann::json message = reply.get();
  if (message.value("ok", false))
    return message.contains("value") ? std::move(message["value"]) : nlohmann::json();
  const nlohmann::json& error = message.contains("error") ? message["error"] : nlohmann::json();
  std::string code = error.is_object() && error.contains("code") && error["code"].is_string()
                         ? error["code"].get<std::string>()
                         : "worker.failed";
  throw CommandFailure(code);
}

}  // namespace vorn::host
