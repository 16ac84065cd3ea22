// The hosted API's client: one request function that adds the base path and the bearer
// token, waits at most 15 s, reads JSON and turns every failure into an ApiError with a short
// code (the server's own when it is one the pages know, else the client's). Beside it the
// network probe that tells a missing connection ("offline") from a network that blocks the
// service ("blocked"), and the daily-limit window that pauses online work after the service
// used up its allowance for the day.
//
// ApiClient is immutable after construction and may be shared by threads; request() blocks.
// NetworkProbe and DailyLimitWindow are thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "core/online_account.hpp"

namespace vorn::host::account {

inline constexpr std::string_view kApiBase = "/api/app/v1";
inline constexpr std::chrono::milliseconds kRequestTimeout{15000};

// Whether the code is one of the server's that are passed through as they are.
bool passedThrough(std::string_view code);

// What an answer means: the object (an answer that is no object gives {}) or the ApiError to
// throw. `withClassifier`: the caller has a network probe (its answers then tell server errors
// and unreadable answers apart). Sets *dailyLimit when the answer is the daily limit.
nlohmann::json readAnswer(int status, std::string_view text, bool withClassifier,
                          bool* dailyLimit = nullptr);

// Asks the maker's public site (HEAD, 4 s): any answer means the internet works and the API
// is blocked; none means offline. A verdict is kept 10 s; concurrent asks share one probe.
class NetworkProbe {
 public:
  using Ask = std::function<bool()>;  // true: the site answered
  explicit NetworkProbe(std::string siteUrl);
  // For tests: the probe itself and the clock.
  NetworkProbe(Ask ask, std::function<std::chrono::steady_clock::time_point()> now);
  std::string classify();  // "blocked" or "offline"

 private:
  Ask ask_;
  std::function<std::chrono::steady_clock::time_point()> now_;
  std::mutex lock_;
  std::optional<std::shared_future<std::string>> running_;
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> verdict_;
};

// The daily-limit window, in Unix milliseconds: reset = the next UTC midnight after the limit
// answer, until = reset + a random delay below 10 minutes.
class DailyLimitWindow {
 public:
  struct Window {
    std::int64_t reset = 0;
    std::int64_t until = 0;
  };
  explicit DailyLimitWindow(std::function<std::int64_t()> jitter = nullptr);
  Window hit(std::int64_t now);
  bool paused(std::int64_t now) const;
  std::optional<Window> current(std::int64_t now) const;
  void clear();

 private:
  mutable std::mutex lock_;
  std::optional<Window> window_;
  std::function<std::int64_t()> jitter_;
};

class ApiClient {
 public:
  struct Options {
    std::string origin;                   // without a trailing slash
    NetworkProbe* probe = nullptr;        // none: failures to send are "offline"
    DailyLimitWindow* limits = nullptr;   // none: daily limits are not recorded
    std::function<std::int64_t()> nowMs;  // for the window; none: the system clock
    std::chrono::milliseconds timeout = kRequestTimeout;
  };
  explicit ApiClient(Options options);

  // method, path under the base (with its query), body or none, bearer token or empty.
  nlohmann::json request(const std::string& method, const std::string& path,
                         const nlohmann::json* body, const std::string& token) const;
  const std::string& origin() const { return options_.origin; }

 private:
  Options options_;
};

// The origin without trailing slashes.
std::string trimOrigin(std::string origin);

}  // namespace vorn::host::account
