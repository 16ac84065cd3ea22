// The command bridge: finds a host command by its name and starts it. The page's calls
// arrive here from the loopback server after the window's grants were checked. Dispatch
// is a length check and a few byte comparisons; device_name and boot_elapsed_ms are
// answered at once, every other command runs as a task and answers its responder once,
// from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/call.hpp"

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

// What a command may use of the host.
struct HostContext {
  ManagedStates* states = nullptr;
  const AppConfig* config = nullptr;
  // Runs a job on the runtime (a command task) and on the blocking pool.
  std::function<void(std::function<void()>)> spawnTask;
  std::function<void(std::function<void()>)> spawnBlocking;
};

using CommandFn = void (*)(Call call, std::shared_ptr<Responder> responder, HostContext& host);

struct CommandEntry {
  std::string_view name;
  CommandFn run;
  bool answeredInline;      // device facts: answered on the calling thread
  std::size_t bodyLimit;    // the largest request body the command takes
};

class Bridge {
 public:
  static constexpr std::size_t kMinName = 8;
  static constexpr std::size_t kMaxName = 28;
  static constexpr std::size_t kDefaultBodyLimit = 1 << 20;

  Bridge(std::vector<CommandEntry> commands, HostContext host);

  // The command with this name, or nullptr: at most a length check and byte comparisons.
  const CommandEntry* find(std::string_view name) const;
  // Starts the command; false when the name is not a command of this build.
  bool invoke(Call call, std::shared_ptr<Responder> responder);
  // The body limit of a command (the default for names that are not commands).
  std::size_t bodyLimit(std::string_view name) const;

 private:
  std::array<std::vector<CommandEntry>, kMaxName + 1> byLength_;
  HostContext host_;
};

// The commands of this build, one row each.
std::vector<CommandEntry> hostCommands();

}  // namespace vorn::host
