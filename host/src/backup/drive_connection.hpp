// The connection to the owner's cloud drive: the consent that grants it (OAuth 2.0 code with
// PKCE in the system browser, its redirect caught by the account's loopback listener and
// exchanged by the hosted API), the refresh token it leaves in the secure store
// ("vorn.drive.refresh.v1", a record only the host reads), and the short-lived access tokens
// fetched with it from the hosted API and kept in memory only.
//
// Connected means a refresh token is stored. Access tokens are reused while more than two
// minutes of their life remain; callers that need one while a fetch runs wait for that same
// fetch. Failures are thrown as CommandFailure with their key: "drive.consent" (no refresh
// token, or the hosted API no longer accepts it: it is then deleted), "drive.blocked",
// "drive.server", "drive.offline", "drive.failed", "drive.unavailable", "drive.cancelled",
// "drive.no_refresh".
//
// One instance per running host (the backup feature's drive service); any thread but a
// server's: every function may block on the network, connect() for up to the consent wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace vorn::host::backup {

inline constexpr const char* kDriveRefreshKey = "vorn.drive.refresh.v1";
inline constexpr std::int64_t kDriveTokenMarginMs = 120'000;
inline constexpr std::int64_t kDriveTokenDefaultLifeS = 3600;

class DriveConnection {
 public:
  struct Deps {
    // The hosted API as the signed-in account (method, path under its base, body or null);
    // throws ApiError.
    std::function<nlohmann::json(const std::string& method, const std::string& path,
                                 const nlohmann::json* body)>
        api;
    // The hosted API's origin, without a trailing slash (the consent's redirect goes there).
    std::function<std::string()> apiOrigin;
    // The secure store's record of the refresh token.
    std::function<std::optional<std::string>()> readRefresh;
    std::function<void(const std::string& token)> writeRefresh;
    std::function<void()> deleteRefresh;
    // Starts the loopback listener for a state token; answers its port. The delivery gets the
    // accepted redirect's query.
    std::function<std::uint16_t(const std::string& stateToken,
                                std::function<void(const std::string&)> deliver)>
        listen;
    // Opens an address in the system browser.
    std::function<void(const std::string& url)> openLink;
    std::function<std::int64_t()> nowMs;
    // The consent page and the drive's API origin (the scope is named after it), with "/".
    std::string authUrl = "https://accounts.google.com/o/oauth2/v2/auth";
    std::string driveOrigin = "https://www.googleapis.com/";
    std::chrono::milliseconds consentWait{300'000};
  };

  explicit DriveConnection(Deps deps) : deps_(std::move(deps)) {}

  // The consent in the browser; answers {email} with the hint given (null without one).
  nlohmann::json connect(const std::optional<std::string>& loginHint);
  std::string accessToken();
  void invalidate();
  void disconnect();
  bool connected() const;
  // Ends a consent waiting for the browser ("drive.cancelled").
  void cancelConsent();

 private:
  std::string fetch();
  void cache(const nlohmann::json& answer);

  Deps deps_;
  std::mutex lock_;
  std::optional<std::pair<std::string, std::int64_t>> cached_;  // value, until (ms)
  std::optional<std::shared_future<std::string>> fetching_;
  std::uint64_t generation_ = 0;  // bumped by invalidate and disconnect

  std::mutex consentLock_;
  std::condition_variable consentWake_;
  std::optional<std::string> consentQuery_;
  std::string consentState_;
  bool consentCancelled_ = false;
};

}  // namespace vorn::host::backup
