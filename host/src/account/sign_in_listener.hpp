// The state of the account's sign-in listener (one at a time, at most 300 s), a managed state
// of the account feature. The listener itself (oauth_listen) is not built yet: nothing sets
// this state so far. Guarded by its lock; any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace vorn::host {

struct OauthListenerState {
  std::mutex lock;
  bool listening = false;
  std::optional<std::uint16_t> port;
};

}  // namespace vorn::host
