// OnlineAccount: how a host feature (the sync transport, the live channel, the pictures'
// exchange, backups' reports) calls the hosted API as the signed-in account without knowing
// the account feature, which fills it at install as start-up connects WorkerOperations. The
// tokens stay behind it: a caller gets answers, never a refresh token.
//
// Until it is connected, and after disconnect(), every call fails "host.unavailable" (nobody
// serves). Connected but without an approved session, the account's filler fails
// "unauthorized".
//
// One instance per process, a managed state; any thread. call() and accessToken() block the
// calling thread for the network (at most the client's time-out and one renewal), so callers
// run them on the blocking pool or a thread of their own, never on the worker's or the
// server's thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::host {

inline constexpr std::string_view kHostUnavailable = "host.unavailable";

// A failed call of the hosted API: its short code (the server's own, passed through, or the
// client's: "offline", "blocked", "server", "server_error", "bad_answer", "daily_limit",
// "server_busy", ...) and the HTTP status, 0 when there was none.
class ApiError : public std::runtime_error {
 public:
  explicit ApiError(std::string code, int status = 0)
      : std::runtime_error(code), code_(std::move(code)), status_(status) {}
  const std::string& code() const { return code_; }
  int status() const { return status_; }

 private:
  std::string code_;
  int status_;
};

// What the worker's sync needs to know of the account: an approved session with a shop
// membership, that shop, and whether the member is staff.
struct AccountLink {
  bool approved = false;
  std::string shopId;    // "" = no shop
  bool staff = false;
  std::string memberId;  // "" unless staff
  bool operator==(const AccountLink&) const = default;
};

class OnlineAccount {
 public:
  struct Filler {
    // Runs one call (method, path under the API's base path, body or null) with a valid
    // access token: renewed first when it expires within a minute, renewed once more and run
    // again on "unauthorized". Answers the answer object; throws ApiError.
    std::function<nlohmann::json(const std::string& method, const std::string& path,
                                 const nlohmann::json* body)>
        call;
    // A valid access token, for a Bearer header the account cannot add itself (the live
    // channel's socket). Throws ApiError.
    std::function<std::string()> accessToken;
    // The account link as of now.
    std::function<AccountLink()> link;
    // The hosted API's origin, without a trailing slash.
    std::string origin;
  };

  void connect(Filler filler) {
    std::lock_guard g(lock_);
    filler_ = std::make_shared<const Filler>(std::move(filler));
  }
  void disconnect() {
    std::lock_guard g(lock_);
    filler_.reset();
  }

  nlohmann::json call(const std::string& method, const std::string& path,
                      const nlohmann::json* body = nullptr) const {
    return filled()->call(method, path, body);
  }
  std::string accessToken() const { return filled()->accessToken(); }
  std::string origin() const { return filled()->origin; }
  // Unconnected: no link (not approved, no shop).
  AccountLink link() const {
    std::shared_ptr<const Filler> f = current();
    return f ? f->link() : AccountLink{};
  }

  // Registers a watcher told of every change of the link, on the thread that reports it.
  // Watchers live as long as the process (features register them at install).
  void watch(std::function<void(const AccountLink&)> watcher) {
    std::lock_guard g(lock_);
    watchers_.push_back(std::move(watcher));
  }
  // Called by the account feature whenever the link may have changed; watchers hear only
  // real changes.
  void linkChanged(const AccountLink& now) {
    std::vector<std::function<void(const AccountLink&)>> watchers;
    {
      std::lock_guard g(lock_);
      if (lastLink_ && *lastLink_ == now) return;
      lastLink_ = now;
      watchers = watchers_;
    }
    for (const auto& w : watchers) w(now);
  }

 private:
  std::shared_ptr<const Filler> current() const {
    std::lock_guard g(lock_);
    return filler_;
  }
  std::shared_ptr<const Filler> filled() const {
    std::shared_ptr<const Filler> f = current();
    if (!f) throw ApiError(std::string(kHostUnavailable));
    return f;
  }

  mutable std::mutex lock_;
  std::shared_ptr<const Filler> filler_;
  std::vector<std::function<void(const AccountLink&)>> watchers_;
  std::optional<AccountLink> lastLink_;
};

}  // namespace vorn::host
