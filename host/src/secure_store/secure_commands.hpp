// The secure store's services as a managed state, and the host paths the data worker's
// staff session uses. The store's and the app lock's bridge commands
// (secure_store/commands.json) are defined in secure_commands.cpp: the records the host keeps
// itself (the app lock, the last staff user, the account's session and device id, the cloud drive's refresh token) are not open
// to the page, and a pending owner
// PIN can be written by the page but never read back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/host_calls.hpp"
#include "secure_store/app_lock.hpp"
#include "secure_store/secure_store.hpp"

namespace vorn::host::secure_store {

inline constexpr const char* kLastUserKey = "vorn.last-user.v1";
inline constexpr const char* kOwnerPinKey = "vorn.owner-pin-pending.v1";
// The account's session and this PC's device id: kept by the host's account feature.
inline constexpr const char* kAccountSessionKey = "vorn.account.session.v1";
inline constexpr const char* kAccountDeviceKey = "vorn.account.device.v1";
// The cloud drive's refresh token: kept by the backup feature's drive connection.
inline constexpr const char* kDriveRefreshKey = "vorn.drive.refresh.v1";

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

// Serves "staff.lastUser" for the data worker (the account feature serves the start's facts).
std::vector<data::HostCalls::Serving> serveStaffPaths(data::HostCalls& calls,
                                                      SecureServices& services);

}  // namespace vorn::host::secure_store
