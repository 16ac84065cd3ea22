// WorkerOperations: how a host feature asks the data worker for one of its operations in
// process (a backup's export and check), never through a page. Start-up connects it once
// the worker runs and disconnects it before the worker goes; until then, and after, every
// request fails at once with "worker.unavailable", and a request still waiting for its reply
// when the worker is disconnected is answered so too (a worker that stops may drop work it
// had taken without ever letting go of its reply).
//
// One instance per process, a managed state the setup makes; any thread. `ask` blocks the
// calling thread until the reply, so callers run it on the blocking pool or a thread of
// their own, never on the worker's thread or the server's.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/pending_answers.hpp"

namespace vorn::host {

// The failure of a request the worker can no longer answer: it is gone or going.
inline constexpr std::string_view kWorkerUnavailable = "worker.unavailable";

class WorkerOperations {
 public:
  // Runs the query or command `name`; `answered` receives the worker's reply record
  // ({ok: true, value} or {ok: false, error: {code, message}}) exactly once.
  using Asker = std::function<void(bool command, std::string name, nlohmann::json args,
                                   std::function<void(const nlohmann::json& reply)> answered)>;

  void connect(Asker asker);
  void disconnect();

  // The operation's value; its failure is thrown as CommandFailure with the error's code.
  nlohmann::json ask(bool command, const std::string& name, nlohmann::json args) const;

 private:
  mutable std::mutex lock_;
  Asker asker_;
  // The requests asked and not answered yet.
  mutable PendingAnswers<nlohmann::json> pending_;
};

}  // namespace vorn::host
