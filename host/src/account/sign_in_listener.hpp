// The sign-in listener: a short-lived HTTP listener on 127.0.0.1 that waits for the one
// browser redirect ending a sign-in in the system browser (GET /callback?...&state=...). It
// answers anything else "404 Not Found" and keeps waiting; the request whose state is the
// expected one gets a "200 OK" page, and its raw query goes to the host service that waits for
// it (never to a page: the query carries the authorization code), then the main window is
// brought forward and the listener ends. It also ends after 300 s, or when a newer listener
// starts.
//
// OauthListenerState is a managed state of the account feature, one per process: behind its
// lock, the running listener's stop flag and thread. listen() from any thread but the
// listener's own; deliveries and the window's focus run on the listener thread
// ("oauth-listener").
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace vorn::host {

namespace account {

inline constexpr std::chrono::seconds kListenerLife{300};
inline constexpr const char* kInvalidSignInState = "Invalid sign-in state.";

// 16 to 128 characters of A-Z, a-z, 0-9, "-", "_".
bool validStateToken(std::string_view token);
// "vp1." + port + "." + token.
std::string expectedState(std::uint16_t port, std::string_view token);
// The query of a request (its bytes as received) that is the awaited redirect for this state,
// or none: request line "GET /callback?QUERY HTTP/1.x" with single spaces, a non-empty query
// holding exactly one state= whose percent-decoded value is the expected state.
std::optional<std::string> acceptedQuery(std::string_view request, std::string_view expected);
// The whole reply for 200 or 404, headers and page.
std::string listenerReply(bool accepted);

}  // namespace account

class OauthListenerState {
 public:
  // Told the raw query (still percent-encoded) of the accepted redirect, on the listener thread.
  using Delivery = std::function<void(const std::string& query)>;

  OauthListenerState() = default;
  ~OauthListenerState();
  OauthListenerState(const OauthListenerState&) = delete;
  OauthListenerState& operator=(const OauthListenerState&) = delete;

  // Stops a running listener (even when the token is refused), then starts one for this
  // token; answers its port. Throws CommandFailure with "Invalid sign-in state." or "Could not
  // start the sign-in listener (<reason>).".
  std::uint16_t listen(const std::string& stateToken, Delivery deliver);

  // The host service waiting for the redirect of a listener a page started (oauth_listen):
  // told the query when the token is its own. Replaces the one waiting before; clear with
  // none.
  void awaitRedirect(std::optional<std::string> stateToken, Delivery deliver);
  // What oauth_listen's listener delivers to: the waiting service, when its token matches.
  void deliverToWaiting(const std::string& stateToken, const std::string& query);

  // Brings the main window forward after an accepted redirect (set once the desktop exists).
  void setFocusMain(std::function<void()> focus);

  // Stops the running listener, if any, and waits for its thread.
  void stop();

  // Test builds shorten the listener's life.
  void setLifeForTests(std::chrono::milliseconds life) { life_ = life; }

 private:
  struct Running {
    std::shared_ptr<std::atomic<bool>> stop;
    std::thread thread;
  };
  void stopLocked();

  std::mutex lock_;
  std::optional<Running> running_;
  std::chrono::milliseconds life_ = account::kListenerLife;

  std::mutex waitLock_;
  std::optional<std::string> waitingToken_;
  Delivery waiting_;
  std::shared_ptr<std::function<void()>> focusMain_;
};

}  // namespace vorn::host
