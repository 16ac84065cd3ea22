// What a host command is to the rest of the host: the function that runs it, the responder
// it answers through, what it may use of the host, and its row in a feature's command table
// (the bridge's dispatch row and the windows granted it). Commands are declared once per
// feature, in host/src/<feature>/commands.json; the build generates each feature's
// declarations and table from it (commands.generated.hpp / .cpp in the build folder).
//
// Value types and interfaces only. A responder is shared between the bridge and the
// command's task and answers exactly once, from any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "core/call.hpp"

namespace vorn::host {

class ManagedStates;
struct AppConfig;

// Answers one call exactly once; later answers are ignored. Thread-safe.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void json(nlohmann::json value) = 0;
  virtual void bytes(std::string data, std::string contentType = "application/octet-stream") = 0;
  virtual void fail(std::string text) = 0;
};

// What a command may use of the host. Owned by the bridge; lives as long as it.
struct HostContext {
  ManagedStates* states = nullptr;
  const AppConfig* config = nullptr;
  // Runs a job on the runtime (a command task) and on the blocking pool; empty in tests
  // that run everything on the calling thread.
  std::function<void(std::function<void()>)> spawnTask;
  std::function<void(std::function<void()>)> spawnBlocking;
};

using CommandFn = void (*)(Call call, std::shared_ptr<Responder> responder, HostContext& host);

// The bridge's row of one command.
struct CommandEntry {
  std::string_view name;
  CommandFn run;
  bool answeredInline;    // device facts: answered on the calling thread
  std::size_t bodyLimit;  // the largest request body the command takes
  // A large raw body is written to a temporary file as it arrives instead of being held in
  // memory; the command reads it through Call::rawBytes().
  bool spoolsBody = false;
  // Non-empty for a command kept from some staff: "owner" (only the owner's session, while
  // the shop uses staff accounts) or the permission it needs. The bridge asks the worker's
  // staff rules before it starts the command and refuses with "permission.denied".
  std::string_view staffNeed = {};
  // What a declared command takes and answers, as the catalogue's compact shapes (JSON texts;
  // empty when the command declares none): its named arguments or its x- headers, and its
  // answer ({"k":"bytes"} for bytes). The bridge refuses a call out of shape before the handler
  // runs, and test builds fail an answer out of shape.
  std::string_view bodyShape = {};
  std::string_view headersShape = {};
  std::string_view answerShape = {};
};

// One row of a feature's command table: its dispatch and the labels of the windows that may
// call it. Static data of the generated table.
struct CommandRow {
  CommandEntry entry;
  std::span<const std::string_view> windows;
};

}  // namespace vorn::host
