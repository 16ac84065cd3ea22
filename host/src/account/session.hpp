// The account session: the one place that knows the hosted account's tokens. It keeps the
// session (account, access and refresh tokens, the shop membership) and this PC's device id in
// the secure store, signs in through the system browser (authorization code with PKCE),
// renews the access token quietly (one renewal at a time, shared by every caller), ends the
// session on the codes that say it is over, and runs every authorized call of the other
// online features. The pages see only its snapshot, never a token.
//
// One instance per process, owned by the account feature's state. Any thread; the calls that
// reach the network or the secure store block (run them on the blocking pool or a thread of
// the caller's own). `changed` is called after every change of what the snapshot or the link
// shows, on the thread that made it, with no lock held.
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

#include "account/api_client.hpp"
#include "core/online_account.hpp"
#include "core/secret_records.hpp"

namespace vorn::host::account {

inline constexpr const char* kSessionKey = "vorn.account.session.v1";
inline constexpr const char* kDeviceKey = "vorn.account.device.v1";
inline constexpr std::int64_t kRenewAheadMs = 60000;
inline constexpr std::int64_t kRenewEveryMs = 600000;

// The membership of a session answer, checked: {id, name, type, role: "owner"} or {..., role:
// "staff", memberId, staffRole, permissions}; null for none. Throws ApiError("server") for one
// that breaks the rules.
nlohmann::json readMembership(const nlohmann::json& shop);
// The device name sent at sign-in: trimmed, at most 60 characters, "Windows PC" when empty.
std::string signInDeviceName(const std::string& name);
// PKCE: the verifier's S256 challenge (base64url of its SHA-256, no padding).
std::string codeChallenge(const std::string& verifier);
std::string base64url(const std::string& bytes);
// Every byte but letters, digits and "-_.~" as %XX: a query value or a path segment.
std::string percentEncode(const std::string& s);

struct SessionDeps {
  SecretRecords* records = nullptr;
  const ApiClient* api = nullptr;
  DailyLimitWindow* limits = nullptr;
  std::string authUrl;         // the sign-in provider's authorization page
  std::string googleClientId;  // the build's; empty: the server's
  std::string appVersion;
  std::function<std::int64_t()> nowMs;  // none: the system clock
  // Starts the sign-in listener for a state token, whose accepted redirect's query goes to
  // `deliver`; answers its port. Throws with the listener's failure text.
  std::function<std::uint16_t(const std::string& token,
                              std::function<void(const std::string& query)> deliver)>
      listen;
  std::function<void(const std::string& url)> openBrowser;
  std::function<std::string()> deviceName;
  std::function<void()> changed;
  std::chrono::milliseconds signInTimeout{300000};
  std::chrono::milliseconds readRetryDelay{80};
};

class AccountSession {
 public:
  explicit AccountSession(SessionDeps deps);

  // Reads the device id and the session once (later calls do nothing).
  void preload();
  // Renews when a session and a device id exist, the daily-limit window is closed and either
  // `force` or the last renewal is 10 minutes old. Failures go to the failure rule only.
  void refresh(bool force);
  // {ok: true} or {ok: false, code}. A second sign-in cancels one still running.
  nlohmann::json signIn(bool marketingConsent);
  void cancelSignIn();
  // Asks whether this PC was approved: rejected ends the session, approved renews it.
  void checkApproval();
  void signOut();
  // Throws ApiError; "account_deleted" counts as done.
  void deleteAccount();
  // One call with a valid access token (renewed first when it expires within a minute, and
  // once more on "unauthorized"). Without an approved session: ApiError("unauthorized").
  nlohmann::json authorized(const std::string& method, const std::string& path,
                            const nlohmann::json* body);
  std::string accessToken();
  // Makes the account the owner of a new shop of its own; answers the membership.
  nlohmann::json createShop(const std::string& name);
  // After a staff member accepted an invitation: renewed, and the given membership kept when
  // the renewal did not bring one.
  void joinedShop(const nlohmann::json& shop);
  void shopChanged(const nlohmann::json& shop);

  // {ready, account: {id, email, name, picture} | null, shop, pending, endedBy, gate}.
  nlohmann::json snapshot() const;
  AccountLink link() const;
  // What the staff session starts from: {ownPc, email, memberId, ownerAccount}.
  nlohmann::json staffFacts() const;
  // The picture address of the signed-in account, or "".
  std::string pictureUrl() const;
  std::optional<std::string> role() const;  // "owner", "staff", none

 private:
  struct Tokens {
    std::string access;
    std::string refresh;
    std::int64_t accessExpiresAt = 0;
  };
  struct Session {
    nlohmann::json account;  // {id, email, name, picture}
    Tokens tokens;
    nlohmann::json shop;  // membership or null
  };
  struct SignInWait {
    std::optional<std::string> query;
    bool cancelled = false;
  };

  std::int64_t now() const;
  std::optional<std::string> readRecord(const char* key) const;
  std::string ensureDeviceId();
  // Commits a session answer (tokens, account, membership, approval); answers whether this
  // session is still the one kept (a sign-out in between discards it).
  void commitAnswer(const nlohmann::json& answer, std::uint64_t generation, bool fromSignIn);
  void storeLocked();
  void endSession(std::optional<std::string> endedBy);
  void failureRule(const std::string& code);
  // One renewal shared by every caller at the time; none when the access token the caller saw
  // (empty: any) was replaced meanwhile.
  void renew(const std::string& seenAccess);
  void renewOnce();
  nlohmann::json call(const std::string& method, const std::string& path,
                      const nlohmann::json* body, bool requireApproved);
  void notify();

  SessionDeps deps_;
  mutable std::mutex lock_;
  bool loaded_ = false;
  std::optional<std::string> deviceId_;
  std::optional<Session> session_;
  bool pending_ = false;
  std::optional<std::string> endedBy_;
  std::int64_t lastRenewal_ = 0;
  std::uint64_t generation_ = 0;  // moves on whenever the kept session is replaced or ends
  std::optional<std::shared_future<void>> renewal_;

  std::mutex signInLock_;
  std::condition_variable signInWake_;
  std::shared_ptr<SignInWait> signInWait_;
};

}  // namespace vorn::host::account
