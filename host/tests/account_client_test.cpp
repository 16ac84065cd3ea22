// The hosted API's client: what each answer means (a table of statuses and bodies), the
// daily-limit window, the network probe, and real requests to the stand-in (canned busy and
// limit answers, empty and unreadable answers, an answer that never comes).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "account/account_service.hpp"
#include "account/api_client.hpp"
#include "account_standin.hpp"
#include "core/clock.hpp"

namespace vorn::host::account {
namespace {

using nlohmann::json;

// Gives the code readAnswer throws, or "ok" when it returns. Each error must also carry the HTTP
// status it came from.
std::string codeOf(int status, const std::string& body, bool classifier, bool* limit = nullptr) {
  try {
    readAnswer(status, body, classifier, limit);
    return "ok";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status(), status);
    return e.code();
  }
}

// The classifier flag matters where the body gives no known code: a 200 that is not JSON is
// "bad_answer" with it and "server" without, and a 500 with plain JSON is "server_error" or
// "server".
TEST(ApiClient, ClassifiesEveryAnswer) {
  struct Case {
    const char* id;
    int status;
    std::string body;
    bool classifier;
    std::string code;
  };
  // Some rows pin an order of rules. The row with error_code 5 also has the daily-limit text, yet
  // expects "server_error": a numeric code ends the search even when it is unknown. "error 10270"
  // guards against finding 1027 inside a longer number.
  const Case cases[] = {
      {"200 object", 200, R"({"a":1})", true, "ok"},
      {"200 empty", 200, "", true, "ok"},
      {"200 not json, classifier", 200, "hello", true, "bad_answer"},
      {"200 not json, no classifier", 200, "hello", false, "server"},
      {"404 not_found passes", 404, R"({"error":{"code":"not_found"}})", true, "not_found"},
      {"403 device_pending passes", 403, R"({"error":{"code":"device_pending"}})", false,
       "device_pending"},
      {"unknown server code", 400, R"({"error":{"code":"weird"}})", true, "server"},
      {"503 exceeded resource limits text", 503, "Worker exceeded resource limits", true,
       "server_busy"},
      {"503 exceeded its cpu", 503, "Script Exceeded Its CPU time", false, "server_busy"},
      {"429 error_code 1027", 429, R"({"error_code":1027})", true, "daily_limit"},
      {"429 errorCode 1102", 429, R"({"errorCode":1102})", true, "server_busy"},
      {"numeric code wins over the text", 500, R"({"error_code":5,"m":"daily request limit"})",
       true, "server_error"},
      {"text 1027", 500, "error 1027: slow down", false, "daily_limit"},
      {"1027 inside a longer number", 500, "error 10270", false, "server"},
      {"Daily Request Limit text", 400, "Daily Request Limit reached", true, "daily_limit"},
      {"500 json, classifier", 500, R"({"x":1})", true, "server_error"},
      {"500 json, no classifier", 500, R"({"x":1})", false, "server"},
      {"401 json", 401, R"({})", false, "unauthorized"},
      {"401 empty", 401, "", true, "unauthorized"},
      {"429 json", 429, R"({"x":1})", true, "rate_limited"},
      {"418 json", 418, "[]", true, "server"},
      {"404 html, classifier", 404, "<html>", true, "bad_answer"},
      {"502 html, classifier", 502, "<html>", true, "server_error"},
  };
  // The id is printed on failure, since the line number is the same for each row.
  for (const Case& c : cases) EXPECT_EQ(codeOf(c.status, c.body, c.classifier), c.code) << c.id;

  // An array is valid JSON but not an object, so the caller gets an empty object.
  EXPECT_EQ(readAnswer(200, "[1,2]", true), json::object());
  // The flag is set for the daily limit and left alone for a busy server. It is reset in between
  // so that the second check does not see the first call's value.
  bool limit = false;
  codeOf(429, R"({"error_code":1027})", true, &limit);
  EXPECT_TRUE(limit);
  limit = false;
  codeOf(503, "exceeded resource limits", true, &limit);
  EXPECT_FALSE(limit);
}

// The window has two ends: reset, the next UTC midnight, and until, that midnight plus a delay.
// Requests pause up to until, not just to reset.
TEST(ApiClient, DailyLimitWindowRunsToTheNextUtcMidnightPlusADelay) {
  // A fixed delay of 123456 ms makes until exact.
  DailyLimitWindow window([] { return std::int64_t{123456}; });
  const std::int64_t day = 86400000;
  // Multiples of day are UTC midnights in Unix milliseconds. The later hit at now + day - 1 is
  // 20001 * day + 4999, past reset but before until, so it must keep the window instead of moving
  // it to 20002 * day.
  const std::int64_t now = 20000 * day + 5000;  // 00:00:05 UTC
  EXPECT_FALSE(window.paused(now));
  const auto w = window.hit(now);
  EXPECT_EQ(w.reset, 20001 * day);
  EXPECT_EQ(w.until, 20001 * day + 123456);
  // The end is exclusive: the last paused millisecond is until - 1.
  EXPECT_TRUE(window.paused(w.until - 1));
  EXPECT_FALSE(window.paused(w.until));
  // A hit inside the window keeps it.
  EXPECT_EQ(window.hit(now + day - 1).reset, w.reset);
  // A hit after it opens the next day's.
  EXPECT_EQ(window.hit(w.until).reset, 20002 * day);
  window.clear();
  // w.until lies inside the window the last hit opened, so the clear is what empties it.
  EXPECT_FALSE(window.current(w.until).has_value());

  // Without an injected delay it is drawn at random, from 0 up to but not including ten minutes.
  DailyLimitWindow random;
  for (int i = 0; i < 20; ++i) {
    // A hit inside an open window keeps it, so without the clear all twenty rounds would test the
    // first delay.
    random.clear();
    const auto r = random.hit(now);
    EXPECT_GE(r.until - r.reset, 0);
    EXPECT_LT(r.until - r.reset, 600000);
  }
}

TEST(ApiClient, ConcurrentProbesShareOneAskAndAVerdictIsKeptTenSeconds) {
  std::atomic<int> asks{0};
  // The probe reads this hand-moved clock, so the ten seconds pass without waiting. The probing
  // threads read it too, hence the lock.
  std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();
  std::mutex clockLock;
  NetworkProbe probe(
      [&] {
        ++asks;
        // Holds the first ask open long enough for the other threads to call classify() while it
        // runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return true;
      },
      [&] {
        std::lock_guard g(clockLock);
        return clock;
      });
  std::vector<std::thread> threads;
  // Sized beforehand, and each thread writes its own element, so no lock is needed.
  std::vector<std::string> verdicts(6);
  for (int i = 0; i < 6; ++i) threads.emplace_back([&, i] { verdicts[i] = probe.classify(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(asks.load(), 1);
  // The ask returned true, meaning the site answers, so a failed request counts as "blocked" and
  // not "offline".
  for (const auto& v : verdicts) EXPECT_EQ(v, "blocked");
  {
    std::lock_guard g(clockLock);
    // Nine seconds is still inside the ten; the two added below make eleven and force a second
    // ask.
    clock += std::chrono::seconds(9);
  }
  probe.classify();
  EXPECT_EQ(asks.load(), 1);
  {
    std::lock_guard g(clockLock);
    clock += std::chrono::seconds(2);
  }
  probe.classify();
  EXPECT_EQ(asks.load(), 2);
}

// GoogleTest builds a new fixture for each test, so a daily limit hit in one test does not pause
// the next.
class ApiClientWithStandin : public ::testing::Test {
 protected:
  testing::Standin standin;
  DailyLimitWindow limits;
};

TEST_F(ApiClientWithStandin, RealAnswersBecomeTheirCodes) {
  NetworkProbe probe(standin.origin() + "/");
  // The extra slashes check that the origin and the path are joined properly.
  ApiClient api({standin.origin() + "//", &probe, &limits, nullptr, kRequestTimeout});
  EXPECT_TRUE(api.request("POST", "/session/nonce", nullptr, "").contains("nonce"));

  // Puts code and status into one string, so a single comparison checks both.
  const auto failure = [&](const std::string& method, const std::string& path) {
    try {
      api.request(method, path, nullptr, "");
      return std::string("ok");
    } catch (const ApiError& e) {
      return e.code() + " " + std::to_string(e.status());
    }
  };
  standin.control("next", {{"answer", "busy"}});
  EXPECT_EQ(failure("POST", "/session/nonce"), "server_busy 503");
  // A busy server must not open the daily-limit window; only the limit answer below does. The
  // requests after that still go out: the client records the limit but does not hold them back.
  EXPECT_FALSE(limits.paused(static_cast<std::int64_t>(unixMillisNow())));
  standin.control("next", {{"answer", "daily_limit"}});
  EXPECT_EQ(failure("POST", "/session/nonce"), "daily_limit 429");
  EXPECT_TRUE(limits.paused(static_cast<std::int64_t>(unixMillisNow())));
  standin.control("next", {{"answer", "non_json_ok"}});
  EXPECT_EQ(failure("POST", "/session/nonce"), "bad_answer 200");
  standin.control("next", {{"answer", "empty_ok"}});
  EXPECT_EQ(api.request("POST", "/session/nonce", nullptr, ""), json::object());
  EXPECT_EQ(failure("GET", "/no/such/path"), "not_found 404");
  EXPECT_EQ(failure("POST", "/shop"), "unauthorized 401");
}

TEST_F(ApiClientWithStandin, NoAnswerIsOfflineOrBlockedByTheProbe) {
  // A hang ends at the client's time-out (shortened here).
  NetworkProbe reachable(standin.origin() + "/");
  ApiClient blocked(
      {standin.origin(), &reachable, &limits, nullptr, std::chrono::milliseconds(300)});
  standin.control("next", {{"answer", "hang"}});
  try {
    blocked.request("POST", "/session/nonce", nullptr, "");
    // Reached only if the request returns, which would let the test pass without checking a code.
    ADD_FAILURE();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), "blocked");
  }
  // Nothing listens at port 9 on loopback: the site does not answer either.
  NetworkProbe unreachable("http://127.0.0.1:9/");
  ApiClient offline(
      {"http://127.0.0.1:9", &unreachable, &limits, nullptr, std::chrono::milliseconds(300)});
  try {
    offline.request("POST", "/session/nonce", nullptr, "");
    ADD_FAILURE();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code(), "offline");
  }
  // Releases and addresses outside loopback speak only https.
  EXPECT_FALSE(speakableUrl("http://example.com/"));
  // Loopback excuses plain http, not other schemes.
  EXPECT_FALSE(speakableUrl("ftp://127.0.0.1/"));
  EXPECT_TRUE(speakableUrl("https://example.com/"));
}

TEST_F(ApiClientWithStandin, TheAccountPictureIsFetchedByTheHostUpToOneMebibyte) {
  AccountAddresses addresses;
  addresses.pictureOrigin = standin.origin();
  const auto small = fetchPicture(standin.origin() + "/pictures/small.png", addresses);
  ASSERT_TRUE(small);
  // rfind() from position 0 is a prefix test: the picture comes back as a data URL, not as an
  // address.
  EXPECT_EQ(small->rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u) << *small;
  // A refused picture is an empty result, not an exception.
  EXPECT_FALSE(fetchPicture(standin.origin() + "/pictures/large.png", addresses));
  EXPECT_FALSE(fetchPicture(standin.origin() + "/pictures/text.png", addresses));
  // Only from the sign-in provider's picture hosts (here: the stand-in).
  AccountAddresses elsewhere;
  // The address that worked above now fails, so the refusal comes from the origin alone.
  EXPECT_FALSE(fetchPicture(standin.origin() + "/pictures/small.png", elsewhere));
  EXPECT_TRUE(pictureAllowed("https://lh3.googleusercontent.com/a/photo=s96", elsewhere));
  // The allowed name is only the start of this host, so hosts must be matched at their end.
  EXPECT_FALSE(pictureAllowed("https://googleusercontent.com.example.com/a", elsewhere));
  EXPECT_FALSE(pictureAllowed("http://lh3.googleusercontent.com/a", elsewhere));
}

}  // namespace
}  // namespace vorn::host::account
