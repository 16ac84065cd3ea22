// The secure store's host commands (secure_get, secure_set, secure_delete), the app lock's
// (app_lock_state, app_lock_verify, app_lock_enable, app_lock_change, app_lock_disable,
// app_lock_engage) and the host paths the data worker's staff session uses. The records the
// host keeps itself (the app lock, the last staff user) are not open to the page, and a
// pending owner PIN can be written by the page but never read back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/host_calls.hpp"
#include "lib/bridge.hpp"
#include "secure_store/app_lock.hpp"
#include "secure_store/secure_store.hpp"

namespace vorn::host::secure {

inline constexpr const char* kLastUserKey = "vorn.last-user.v1";
inline constexpr const char* kOwnerPinKey = "vorn.owner-pin-pending.v1";

// A managed state: the store and the app lock of this process. Made once at start, before
// the data worker, whose gate it holds.
struct SecureServices {
  SecureServices() : SecureServices(std::nullopt) {}
  explicit SecureServices(std::optional<std::filesystem::path> appFolder,
                          AppLock::Now now = nullptr)
      : store(appFolder), lock(SecureStore(appFolder), std::move(now)) {}
  SecureStore store;
  AppLock lock;
};

// The command rows for the bridge's table.
std::vector<CommandEntry> secureCommands();
// The app lock commands, granted to the main window.
const std::vector<std::string>& appLockCommandNames();

// Serves "staff.startFacts" and "staff.lastUser" for the data worker.
std::vector<data::HostCalls::Serving> serveStaffPaths(data::HostCalls& calls,
                                                      SecureServices& services);

}  // namespace vorn::host::secure
