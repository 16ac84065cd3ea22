// The sign-in listener: which requests are the awaited redirect (a table), and the real
// listener on loopback: 404 and keep waiting, 200 once, the query handed over unchanged, a
// newer listener ending the older, refused tokens, the end of its life.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "account/http_exchange.hpp"
#include "account/sign_in_listener.hpp"
#include "core/call.hpp"

namespace vorn::host::account {
namespace {

// Tests the sign-in listener in two layers. acceptedQuery and validStateToken are checked directly
// with request texts and tokens; the other tests use an OauthListenerState, most of them sending
// real HTTP requests to its loopback port through ask, and collect what it hands over in a
// Deliveries. listen gives the port first, and expectedState then joins port and token into the
// state a redirect must carry, as in kExpected. The last test opens no port and only passes
// queries to a waiting sink.
const std::string kToken = "Tok_en-0123456789abcdefghij";  // 27 characters
const std::string kExpected = "vp1.52814." + kToken;

std::string get(const std::string& target,
                const std::string& rest = " HTTP/1.1\r\nHost: x\r\n\r\n") {
  return "GET " + target + rest;
}

TEST(SignInListener, TellsTheAwaitedRedirectFromEverythingElse) {
  struct Case {
    const char* id;
    std::string request;
    std::optional<std::string> query;
  };
  const std::string ok = "code=x&state=" + kExpected;
  // An accepted query comes back exactly as it was sent although its state is compared decoded:
  // vp1%2E52814%2E plus the token matches kExpected and is returned with its %2E still in place. A
  // refused request gives nullopt.
  const Case cases[] = {
      {"plain", get("/callback?" + ok), ok},
      {"http/1.0, no headers", "GET /callback?" + ok + " HTTP/1.0", ok},
      {"state percent-encoded", get("/callback?code=x&state=vp1%2E52814%2E" + kToken),
       "code=x&state=vp1%2E52814%2E" + kToken},
      {"error answer", get("/callback?error=access_denied&state=" + kExpected),
       "error=access_denied&state=" + kExpected},
      {"plus read as a space", get("/callback?state=vp1.52814.Tok_en+0123456789abcdefghij"),
       std::nullopt},
      {"two states, both right", get("/callback?state=" + kExpected + "&state=" + kExpected),
       std::nullopt},
      {"empty state", get("/callback?code=x&state="), std::nullopt},
      {"no state", get("/callback?code=x"), std::nullopt},
      {"another state", get("/callback?state=vp1.52815." + kToken), std::nullopt},
      {"trailing slash", get("/callback/?" + ok), std::nullopt},
      {"capital path", get("/Callback?" + ok), std::nullopt},
      {"post", "POST /callback?" + ok + " HTTP/1.1\r\n\r\n", std::nullopt},
      {"double space", "GET  /callback?" + ok + " HTTP/1.1\r\n\r\n", std::nullopt},
      {"favicon", get("/favicon.ico"), std::nullopt},
      {"no query", get("/callback"), std::nullopt},
      {"empty query", get("/callback?"), std::nullopt},
      {"broken escape", get("/callback?state=vp1%2G52814." + kToken), std::nullopt},
      {"short escape", get("/callback?state=" + kExpected + "%2"), std::nullopt},
      {"decodes to bad utf-8", get("/callback?state=" + kExpected + "%FF"), std::nullopt},
      {"http/2", "GET /callback?" + ok + " HTTP/2\r\n\r\n", std::nullopt},
      {"empty request", "", std::nullopt},
      {"state= inside another name", get("/callback?xstate=" + kExpected), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(acceptedQuery(c.request, kExpected), c.query) << c.id;
}

TEST(SignInListener, TokenRule) {
  // Both ends of the length range pass, 16 and 128, while 15 and 129 fail. The last text is 17
  // characters long, so it is refused for its dot, the character that separates the parts of a
  // state.
  EXPECT_TRUE(validStateToken(std::string(16, 'a')));
  EXPECT_TRUE(validStateToken(std::string(128, 'Z')));
  EXPECT_FALSE(validStateToken(std::string(15, 'a')));
  EXPECT_FALSE(validStateToken(std::string(129, 'a')));
  EXPECT_FALSE(validStateToken("abcdefghijklmno.p"));
}

HttpAnswer ask(std::uint16_t port, const std::string& target) {
  HttpRequest r;
  r.url = "http://127.0.0.1:" + std::to_string(port) + target;
  r.timeout = std::chrono::milliseconds(5000);
  return exchange(r);
}

struct Deliveries {
  std::mutex lock;
  std::condition_variable wake;
  std::vector<std::string> queries;
  OauthListenerState::Delivery sink() {
    // The query may arrive on another thread than the test's, so it is stored under the lock
    // before the waiter is woken.
    return [this](const std::string& q) {
      std::lock_guard g(lock);
      queries.push_back(q);
      wake.notify_all();
    };
  }
  // Returns a copy, so the test can compare it after the lock is released.
  std::vector<std::string> seen() {
    std::lock_guard g(lock);
    return queries;
  }
};

TEST(SignInListener, AnswersOthers404AndKeepsWaitingThenTakesTheRedirectOnce) {
  OauthListenerState state;
  Deliveries got;
  const std::uint16_t port = state.listen(kToken, got.sink());
  // The state contains the port, which is known only after listen has returned.
  const std::string state_ = expectedState(port, kToken);

  const HttpAnswer favicon = ask(port, "/favicon.ico");
  ASSERT_TRUE(favicon.answered);
  EXPECT_EQ(favicon.status, 404);
  EXPECT_NE(favicon.body.find("Not found."), std::string::npos);
  EXPECT_EQ(favicon.contentType, "text/html; charset=utf-8");
  // The port is right and the token has an allowed length of 20, so the 404 comes from the token
  // not matching.
  EXPECT_EQ(
      ask(port, "/callback?code=x&state=vp1." + std::to_string(port) + ".wrongwrongwrongwrong")
          .status,
      404);
  EXPECT_TRUE(got.seen().empty());

  const HttpAnswer done = ask(port, "/callback?code=4%2F0Ab&scope=email&state=" + state_);
  ASSERT_TRUE(done.answered);
  EXPECT_EQ(done.status, 200);
  EXPECT_NE(done.body.find("You can close this tab and return to VORN POS."), std::string::npos);
  {
    // The page's answer does not prove that the sink has run, so the test waits up to 5 s for the
    // query; the predicate also covers one that is already there.
    std::unique_lock g(got.lock);
    got.wake.wait_for(g, std::chrono::seconds(5), [&] { return !got.queries.empty(); });
  }
  EXPECT_EQ(got.seen(), std::vector<std::string>{"code=4%2F0Ab&scope=email&state=" + state_});
  // The listener ended with its redirect: the port no longer answers.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(ask(port, "/callback?code=y&state=" + state_).answered);
  EXPECT_EQ(got.seen().size(), 1u);
}

TEST(SignInListener, ANewerListenerEndsTheOlderEvenWhenItsTokenIsRefused) {
  OauthListenerState state;
  Deliveries got;
  const std::uint16_t first = state.listen(kToken, got.sink());
  const std::string other = std::string(20, 'b');
  const std::uint16_t second = state.listen(other, got.sink());
  // Port and token are right for the first listener; no answer shows that starting the second has
  // already closed it.
  EXPECT_FALSE(ask(first, "/callback?state=" + expectedState(first, kToken)).answered);
  EXPECT_EQ(ask(second, "/callback?state=" + expectedState(first, kToken)).status, 404);

  for (const std::string& refused :
       {std::string(15, 'a'), std::string(129, 'a'), std::string("abc.defghijklmnopq")}) {
    // A working listener is started again on each round, since the refused token ends the one
    // before it as well.
    const std::uint16_t running = state.listen(other, got.sink());
    try {
      state.listen(refused, got.sink());
      ADD_FAILURE() << refused << " was taken";
    } catch (const CommandFailure& e) {
      EXPECT_STREQ(e.what(), "Invalid sign-in state.");
    }
    // The refusal still ended the running listener: there is no answer at all, where a live one
    // would have sent a 404.
    EXPECT_FALSE(ask(running, "/favicon.ico").answered) << refused;
  }
  EXPECT_TRUE(got.seen().empty());
}

TEST(SignInListener, EndsSilentlyAtTheEndOfItsLife) {
  OauthListenerState state;
  // The life is set before listen and shortened to 150 ms; the 400 ms sleep leaves a margin past
  // its end.
  state.setLifeForTests(std::chrono::milliseconds(150));
  Deliveries got;
  const std::uint16_t port = state.listen(kToken, got.sink());
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(ask(port, "/callback?state=" + expectedState(port, kToken)).answered);
  EXPECT_TRUE(got.seen().empty());
}

TEST(SignInListener, APageStartedListenerHandsTheQueryOnlyToTheServiceWaitingForItsToken) {
  OauthListenerState state;
  Deliveries waiting;
  state.awaitRedirect(std::string(20, 'c'), waiting.sink());
  // Another token's redirect reaches nobody.
  state.deliverToWaiting(kToken, "code=stolen");
  state.deliverToWaiting(std::string(20, 'c'), "code=mine");
  // Awaiting nothing withdraws the sink, so the same token delivers no more and code=late is
  // absent from the result below.
  state.awaitRedirect(std::nullopt, nullptr);
  state.deliverToWaiting(std::string(20, 'c'), "code=late");
  EXPECT_EQ(waiting.seen(), std::vector<std::string>{"code=mine"});
}

}  // namespace
}  // namespace vorn::host::account
