/*
 * Turns the worker's asynchronous reply into a blocking call. ask() copies the asker under the
 * lock, waits through pending_ without holding it, then returns the reply's value or throws its
 * error code.
 */
#include "core/worker_operations.hpp"

#include "core/call.hpp"

namespace vorn::host {
namespace {

// A request nobody answers: the worker dropped it (it stopped first) or was disconnected.
nlohmann::json unavailable() { return nlohmann::json{{"ok", false}, {"error", {{"code", kWorkerUnavailable}}}}; }

}  // namespace

void WorkerOperations::connect(Asker asker) {
  std::lock_guard g(lock_);
  asker_ = std::move(asker);
}

void WorkerOperations::disconnect() {
  {
    std::lock_guard g(lock_);
    asker_ = nullptr;
  }
  // The asker is cleared first, so a request that starts from here on fails at once instead of
  // waiting.
  pending_.cutOff();
}

nlohmann::json WorkerOperations::ask(bool command, const std::string& name,
                                     nlohmann::json args) const {
  Asker asker;
  {
    std::lock_guard g(lock_);
    asker = asker_;
  }
  if (!asker) throw CommandFailure(std::string(kWorkerUnavailable));
  // The fallback has the shape of a failed reply, so a cut-off request takes the same throwing
  // path below.
  nlohmann::json message = pending_.wait(unavailable(), [&](std::function<void(nlohmann::json)> answered) {
    asker(command, name, std::move(args),
          [answered = std::move(answered)](const nlohmann::json& reply) { answered(reply); });
  });
  if (message.value("ok", false))
    return message.contains("value") ? std::move(message["value"]) : nlohmann::json();
  // A missing or malformed error still ends in a CommandFailure, with the code "worker.failed".
  const nlohmann::json& error = message.contains("error") ? message["error"] : nlohmann::json();
  std::string code = error.is_object() && error.contains("code") && error["code"].is_string()
                         ? error["code"].get<std::string>()
                         : "worker.failed";
  throw CommandFailure(code);
}

}  // namespace vorn::host
