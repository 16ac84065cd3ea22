/*
 * Sends JSON requests to the account service and turns each failure into an ApiError with a short
 * code. A request goes out through exchange(); if nothing answers, the probe decides between
 * "blocked" and "offline", otherwise readAnswer() returns the JSON object or picks the code. When
 * that code is the daily limit, the request also opens the shared DailyLimitWindow before the
 * error goes on to the caller. The probe and the window each guard their state with a lock of
 * their own, and both are optional to the client.
 */
#include "account/api_client.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>

#include "account/http_exchange.hpp"
#include "core/clock.hpp"

namespace vorn::host::account {

using nlohmann::json;

namespace {

// Codes the service may put in error.code that reach the caller unchanged; an unlisted one is
// replaced by a code chosen from the status and body. The array size has to grow with the list:
// too large a size leaves empty entries, which would match an empty code.
constexpr std::array<std::string_view, 27> kPassedThrough = {"unauthorized",
                                                             "invalid_google_token",
                                                             "nonce_invalid",
                                                             "session_revoked",
                                                             "account_deleted",
                                                             "rate_limited",
                                                             "account_banned",
                                                             "forbidden",
                                                             "not_found",
                                                             "bad_request",
                                                             "invite_invalid",
                                                             "invite_expired",
                                                             "invite_revoked",
                                                             "invite_used",
                                                             "invite_email_mismatch",
                                                             "invite_wrong_shop",
                                                             "member_exists",
                                                             "staff_limit",
                                                             "already_owner",
                                                             "mail_unavailable",
                                                             "integration_invalid",
                                                             "integration_unreachable",
                                                             "device_pending",
                                                             "device_rejected",
                                                             "unavailable",
                                                             // the cloud drive's token calls
                                                             "drive_invalid_grant",
                                                             "drive_no_refresh"};

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
constexpr auto kVerdictLife = std::chrono::seconds(10);

// Takes the first of the two spellings that holds an integer. A number written as text does not
// count, so such a body goes on to the text search in readAnswer().
std::optional<std::int64_t> numericCode(const json& answer) {
  for (const char* key : {"error_code", "errorCode"}) {
    auto it = answer.find(key);
    if (it != answer.end() && it->is_number_integer()) return it->get<std::int64_t>();
  }
  return std::nullopt;
}

}  // namespace

bool passedThrough(std::string_view code) {
  return std::find(kPassedThrough.begin(), kPassedThrough.end(), code) != kPassedThrough.end();
}

// The order of the checks decides the code: a listed error.code wins over the limits, and the
// limits win over the plain status. A 429 whose body mentions 1027 is therefore "daily_limit", not
// "rate_limited". dailyLimit is only ever set to true, so the caller initialises it.
json readAnswer(int status, std::string_view text, bool withClassifier, bool* dailyLimit) {
  json parsed;
  bool valid = true;
  if (!text.empty()) {
    parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded()) valid = false;
  }
  // An empty body counts as valid, so a 204 gives {}, as does a success whose JSON is not an
  // object. A success with unparsable text falls through to the last throw.
  if (valid && status >= 200 && status <= 299) return parsed.is_object() ? parsed : json::object();
  if (valid && parsed.is_object()) {
    auto error = parsed.find("error");
    if (error != parsed.end() && error->is_object()) {
      auto code = error->find("code");
      if (code != error->end() && code->is_string() && passedThrough(code->get<std::string>()))
        throw ApiError(code->get<std::string>(), status);
    }
  }
  if (status >= 400) {
    std::optional<std::int64_t> number;
    if (valid && parsed.is_object()) number = numericCode(parsed);
    std::string limit;
    // An integer code settles the matter: with any number other than these two the text is not
    // searched, so a stray phrase in the body cannot turn it into a limit.
    if (number) {
      if (*number == 1027) limit = "daily_limit";
      if (*number == 1102) limit = "server_busy";
    } else {
      static const std::regex daily(R"(\b1027\b|daily request limit)", std::regex::icase);
      static const std::regex busy(R"(\b1102\b|exceeded (its )?(resource|cpu))", std::regex::icase);
      const std::string body(text);
      if (std::regex_search(body, daily)) {
        limit = "daily_limit";
      } else if (std::regex_search(body, busy)) {
        limit = "server_busy";
      }
    }
    if (!limit.empty()) {
      if (limit == "daily_limit" && dailyLimit) *dailyLimit = true;
      throw ApiError(limit, status);
    }
  }
  // Without the classifier, a 5xx ends as plain "server" below.
  if (withClassifier && status >= 500) throw ApiError("server_error", status);
  if (valid) {
    if (status == 401) throw ApiError("unauthorized", status);
    if (status == 429) throw ApiError("rate_limited", status);
    throw ApiError("server", status);
  }
  throw ApiError(withClassifier ? "bad_answer" : "server", status);
}

NetworkProbe::NetworkProbe(std::string siteUrl)
    : ask_([url = std::move(siteUrl)] {
        HttpRequest head;
        head.method = "HEAD";
        head.url = url;
        head.timeout = std::chrono::milliseconds(4000);
        return exchange(head).answered;
      }),
      now_([] { return std::chrono::steady_clock::now(); }) {}

NetworkProbe::NetworkProbe(Ask ask, std::function<std::chrono::steady_clock::time_point()> now)
    : ask_(std::move(ask)), now_(std::move(now)) {}

// Callers that arrive while a probe is running wait for its result instead of sending their own.
// The first one asks outside the lock, so the others can still get in to find the shared future.
std::string NetworkProbe::classify() {
  std::shared_future<std::string> shared;
  std::optional<std::promise<std::string>> mine;
  {
    std::lock_guard g(lock_);
    if (verdict_ && now_() - verdict_->second < kVerdictLife) return verdict_->first;
    if (running_) {
      shared = *running_;
    } else {
      mine.emplace();
      shared = mine->get_future().share();
      running_ = shared;
    }
  }
  if (mine) {
    std::string verdict = "offline";
    // A throwing probe counts as "offline"; letting the exception out here would leave running_
    // set and the waiting callers without a verdict.
    try {
      verdict = ask_() ? "blocked" : "offline";
    } catch (...) {
    }
    {
      // The verdict is stored in the same locked step that clears running_, so a new caller finds
      // one or the other and does not start a second probe. Its ten seconds count from the end of
      // the probe.
      std::lock_guard g(lock_);
      verdict_ = {verdict, now_()};
      running_.reset();
    }
    mine->set_value(verdict);
  }
  return shared.get();
}

// An empty function selects the default, 0 to 599,999 ms, which spreads clients over almost ten
// minutes after the reset. The generator is per thread, so it needs no lock.
DailyLimitWindow::DailyLimitWindow(std::function<std::int64_t()> jitter)
    : jitter_(jitter ? std::move(jitter) : [] {
        static thread_local std::mt19937_64 random{std::random_device{}()};
        return static_cast<std::int64_t>(random() % 600000);
      }) {}

// Further hits inside an open window return it unchanged, so the jitter is drawn once per window
// and the end does not move.
DailyLimitWindow::Window DailyLimitWindow::hit(std::int64_t now) {
  std::lock_guard g(lock_);
  if (window_ && now < window_->until) return *window_;
  Window w;
  // The next UTC midnight strictly after now: 90,000,000 ms is in day 1, so the reset is 2 *
  // 86,400,000 = 172,800,000. A hit exactly at midnight gets the following one.
  w.reset = (now / kDayMs + 1) * kDayMs;
  w.until = w.reset + jitter_();
  window_ = w;
  return w;
}

bool DailyLimitWindow::paused(std::int64_t now) const {
  std::lock_guard g(lock_);
  return window_ && now < window_->until;
}

std::optional<DailyLimitWindow::Window> DailyLimitWindow::current(std::int64_t now) const {
  std::lock_guard g(lock_);
  if (window_ && now < window_->until) return window_;
  return std::nullopt;
}

void DailyLimitWindow::clear() {
  std::lock_guard g(lock_);
  window_.reset();
}

std::string trimOrigin(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

ApiClient::ApiClient(Options options) : options_(std::move(options)) {
  options_.origin = trimOrigin(options_.origin);
  // Has to be Unix time, since the window divides it into UTC days.
  if (!options_.nowMs) options_.nowMs = [] { return static_cast<std::int64_t>(unixMillisNow()); };
}

// A null body sends neither content nor Content-Type, and an empty token sends no Authorization.
// An open daily-limit window does not stop a request here; callers ask paused() for that.
json ApiClient::request(const std::string& method, const std::string& path, const json* body,
                        const std::string& token) const {
  HttpRequest r;
  r.method = method;
  r.url = options_.origin + std::string(kApiBase) + path;
  r.timeout = options_.timeout;
  r.headers.emplace_back("Accept", "application/json");
  if (body) {
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = body->dump();
  }
  if (!token.empty()) r.headers.emplace_back("Authorization", "Bearer " + token);
  const HttpAnswer answer = exchange(r);
  // The probe's presence also switches on the finer codes "server_error" and "bad_answer"; without
  // one, no answer is simply "offline".
  if (!answer.answered) throw ApiError(options_.probe ? options_.probe->classify() : "offline");
  if (answer.tooLarge) throw ApiError(options_.probe ? "bad_answer" : "server", answer.status);
  bool dailyLimit = false;
  try {
    return readAnswer(answer.status, answer.body, options_.probe != nullptr, &dailyLimit);
  } catch (const ApiError&) {
    if (dailyLimit && options_.limits) options_.limits->hit(options_.nowMs());
    throw;
  }
}

}  // namespace vorn::host::account
