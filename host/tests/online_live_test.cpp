// The live channel's own rules against the stand-in's socket, on short timings: the ping after
// a quiet spell and the drop (4000) when it gets no answer, the quick return after a 4001
// close beside the back-off after any other, and the notices it accepts.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "online/live_channel.hpp"
#include "online_standin.hpp"

namespace vorn::host::online_live_test {
namespace {

using namespace vorn::host::testing;
using nlohmann::json;
using namespace std::chrono_literals;

// Checks every 20 ms and returns on the first success. The steady clock keeps the limit
// independent of changes to the system time, and the last check after the deadline still counts a
// condition that came true during the final sleep.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// The channel's callbacks append to `notices` and `states` under `lock`, and the tests read copies
// through heard() and openStates(), so callbacks may come from another thread. The fixture is new
// for each test, so both lists start empty.
class OnlineLiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin = new StandinProcess(); }
  static void TearDownTestSuite() {
    delete standin;
    standin = nullptr;
  }
  void SetUp() override {
    standin->control("POST", "reset");
    owner = signIn(*standin, "owner@shop.test");
  }
  // The callbacks hold `this`, so the channel must not outlive the fixture; each test keeps it in
  // a local variable. Token and origin are captured by value.
  std::unique_ptr<online::LiveChannel> channel(online::LiveTimings timings) {
    online::LiveChannel::Deps deps;
    deps.accessToken = [token = owner.token] { return token; };
    deps.origin = [o = standin->origin()] { return o; };
    deps.notice = [this](const json& n) {
      std::lock_guard g(lock);
      notices.push_back(n);
    };
    deps.openChanged = [this](bool open) {
      std::lock_guard g(lock);
      states.push_back(open);
    };
    // A constant jitter makes the retry waits repeatable, which the timing checks below rely on.
    deps.jitter = [] { return 1.0; };
    deps.timings = timings;
    return std::make_unique<online::LiveChannel>(std::move(deps));
  }
  json live() { return standin->control("GET", "sync/state")["live"]; }
  std::vector<bool> openStates() {
    std::lock_guard g(lock);
    return states;
  }
  std::vector<json> heard() {
    std::lock_guard g(lock);
    return notices;
  }

  static inline StandinProcess* standin = nullptr;
  StandinAccount owner;
  std::mutex lock;
  std::vector<json> notices;
  std::vector<bool> states;
};

TEST_F(OnlineLiveTest, AQuietChannelIsPingedAndDroppedWith4000WhenNothingAnswers) {
  online::LiveTimings t;
  t.quiet = 300ms;
  t.reply = 1500ms;  // a loaded machine still answers a ping within it
  t.retryBase = 200ms;
  auto c = channel(t);
  c->start();
  ASSERT_TRUE(eventually([&] { return c->open(); }));
  // Answered pings keep it open.
  std::this_thread::sleep_for(800ms);
  // The 800 ms spell is longer than two quiet periods of 300 ms, so a ping must have gone out, and
  // the single connect shows that its answer kept the channel open.
  EXPECT_EQ(live()["connects"], 1);
  EXPECT_GE(live()["received"].size(), 1u);
  EXPECT_EQ(live()["received"][0], "ping");

  // From here a drop takes about 300 ms of quiet plus 1500 ms without a reply, and the return 200
  // ms more: roughly 2 s, well within the 10 s limit.
  standin->control("POST", "sync/live-silent", {{"silent", true}});
  ASSERT_TRUE(eventually([&] { return live()["connects"].get<int>() >= 2; }));
  EXPECT_EQ(live()["closes"][0], (json{{"code", 4000}, {"reason", "no answer"}}));
  const std::vector<bool> seen = openStates();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ((std::vector<bool>(seen.begin(), seen.begin() + 3)),
            (std::vector<bool>{true, false, true}));

  standin->control("POST", "sync/live-silent", {{"silent", false}});
  // The channel may be between two connections at this moment, so the test waits for it to be open
  // before stopping it.
  ASSERT_TRUE(eventually([&] { return c->open(); }));
  c->stop();
  ASSERT_TRUE(eventually([&] { return live()["open"] == 0; }));
  // Earlier closes carry 4000; the last one is the orderly end made by stop().
  EXPECT_EQ(live()["closes"].back(), (json{{"code", 1000}, {"reason", "bye"}}));
  EXPECT_FALSE(c->open());
}

TEST_F(OnlineLiveTest, A4001CloseComesBackInHalfASecondAnyOtherCloseWaitsForTheBackOff) {
  online::LiveTimings t;
  // A 3 s back-off is long enough to tell apart from the half-second return: reconnecting in under
  // 2500 ms cannot be the back-off.
  t.retryBase = 3s;
  auto c = channel(t);
  c->start();
  ASSERT_TRUE(eventually([&] { return c->open(); }));

  standin->control("POST", "sync/live-close", {{"code", 4001}});
  const auto closed = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return live()["connects"] == 2 && c->open(); }, 3s));
  EXPECT_LT(std::chrono::steady_clock::now() - closed, 2500ms);

  standin->control("POST", "sync/live-close", {{"code", 4002}, {"reason", "going away"}});
  // After 1500 ms a quick return would already show as a third connect. The wait below adds up to
  // 5 s, which covers the rest of the 3 s back-off.
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(live()["connects"], 2) << "another close waits for the back-off";
  EXPECT_FALSE(c->open());
  EXPECT_TRUE(eventually([&] { return live()["connects"] == 3; }, 5s));
  c->stop();
}

TEST_F(OnlineLiveTest, OnlyWellFormedNoticesReachTheWorker) {
  auto c = channel({});
  c->start();
  ASSERT_TRUE(eventually([&] { return heard().size() == 1; }));
  EXPECT_EQ(heard()[0], (json{{"t", "hello"}, {"cursor", 0}}));
  // Six texts must be dropped: a cursor given as a string, an unknown `t`, two that are not JSON,
  // a missing cursor and an array. The valid one comes last, so its arrival shows the earlier ones
  // were already sent.
  for (const char* text :
       {R"({"t":"changed","cursor":"5"})", R"({"t":"other","cursor":5})", "pong", "not json",
        R"({"t":"changed"})", R"([1,2])", R"({"t":"changed","cursor":7})"})
    standin->control("POST", "sync/live-send", {{"text", text}});
  ASSERT_TRUE(eventually([&] { return heard().size() >= 2; }));
  // Leaves time for a wrongly accepted notice to turn up before the exact comparison.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(heard(), (std::vector<json>{{{"t", "hello"}, {"cursor", 0}},
                                        {{"t", "changed"}, {"cursor", 7}}}));
  c->head();
  EXPECT_TRUE(eventually([&] { return heard().size() == 3; }));
  // The cursor is 0 and not the 7 sent by hand, so head() does not repeat the last notice heard.
  EXPECT_EQ(heard().back(), (json{{"t", "head"}, {"cursor", 0}}));
}

// Replacing the leading "http" with "ws" leaves the "s" of "https" in place, giving "wss". The
// second case also shows that a trailing slash on the origin is not doubled.
TEST(LiveAddress, TheSchemeLettersHttpBecomeWs) {
  EXPECT_EQ(online::LiveChannel::liveAddress("https://api.example.test"),
            "wss://api.example.test/api/app/v1/sync/live");
  EXPECT_EQ(online::LiveChannel::liveAddress("http://127.0.0.1:8080/"),
            "ws://127.0.0.1:8080/api/app/v1/sync/live");
}

}  // namespace
}  // namespace vorn::host::online_live_test
