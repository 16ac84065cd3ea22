// The command bridge: finds a host command by its name and starts it. The page's calls
// arrive here from the loopback server after the window's grants were checked. Dispatch
// is a length check and a few byte comparisons; commands marked answered inline (the
// device facts) are answered at once, every other command runs as a task and answers its
// responder once, from any thread.
//
// Made once at start from the rows the features installed; read-only afterwards and shared
// by the server's threads.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/command.hpp"

namespace vorn::host {

class Bridge {
 public:
  // Own commands are 8 to 28 bytes long (backup_before_restore_folder the longest); the
  // platform's names run longer, plugin:updater|download_and_install the longest at 35.
  static constexpr std::size_t kMinName = 8;
  static constexpr std::size_t kMaxName = 35;
  static constexpr std::size_t kDefaultBodyLimit = 1 << 20;

  Bridge(std::vector<CommandEntry> commands, HostContext host);

  // The command with this name, or nullptr: at most a length check and byte comparisons.
  const CommandEntry* find(std::string_view name) const;
  // Starts the command; false when the name is not a command of this build.
  bool invoke(Call call, std::shared_ptr<Responder> responder);
  // The body limit of a command (the default for names that are not commands).
  std::size_t bodyLimit(std::string_view name) const;

  // A command's row with its declared shapes read.
  struct Route {
    CommandEntry entry;
    nlohmann::json body;     // null: not declared
    nlohmann::json headers;  // null: not declared
    nlohmann::json answer;   // null: not declared
  };

 private:
  const Route* route(std::string_view name) const;
  // Checks the call against the route's shapes and runs the command (guarded: a throw fails
  // the call).
  void start(const Route& route, Call call, std::shared_ptr<Responder> responder, bool guarded);

  std::array<std::vector<Route>, kMaxName + 1> byLength_;
  HostContext host_;
};

// A declared command's payload, checked against its shape: the named arguments, or the x-
// headers read as the shape says (a flag as a boolean, a number as a number). A call out of
// shape throws CommandFailure with the text the bridge answers: "ipc.bad_args: …" or
// "ipc.bad_header: …" naming the field, "ipc.not_raw", or named arguments refused on a raw
// body. The bridge checks before the handler runs; the generated readers read through these.
nlohmann::json declaredArgs(const Call& call, const nlohmann::json& bodyShape);
nlohmann::json declaredHeaders(const Call& call, const nlohmann::json& headersShape);

}  // namespace vorn::host
