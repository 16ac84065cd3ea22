#include "core/worker_operations.hpp"

#include <future>
#include <memory>

#include "core/call.hpp"

namespace vorn::host {
namespace {

// The one answer of a request: the reply, or "worker.unavailable" when the worker dropped
// the request unanswered (it stopped first) and its last copy of the callback goes.
struct Pending {
  std::promise<nlohmann::json> reply;
  bool answered = false;
  void answer(const nlohmann::json& message) {
    if (answered) return;
    answered = true;
    reply.set_value(message);
  }
  ~Pending() { answer(nlohmann::json{{"ok", false}, {"error", {{"code", "worker.unavailable"}}}}); }
};

}  // namespace

void WorkerOperations::connect(Asker asker) {
  std::lock_guard g(lock_);
  asker_ = std::move(asker);
}

void WorkerOperations::disconnect() {
  std::lock_guard g(lock_);
  asker_ = nullptr;
}

nlohmann::json WorkerOperations::ask(bool command, const std::string& name,
                                     nlohmann::json args) const {
  Asker asker;
  {
    std::lock_guard g(lock_);
    asker = asker_;
  }
  if (!asker) throw CommandFailure("worker.unavailable");
  std::future<nlohmann::json> reply;
  {
    auto pending = std::make_shared<Pending>();
    reply = pending->reply.get_future();
    asker(command, name, std::move(args),
          [pending](const nlohmann::json& message) { pending->answer(message); });
  }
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
