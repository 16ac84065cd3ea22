// The worker's online host paths as the installed host serves them, against the stand-in of
// the hosted API in a process of its own: the sync transport and its answer checks, the
// refusals without an approved session, and the live channel's events reaching the worker.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "core/online_account.hpp"
#include "core/worker_events.hpp"
#include "core/worker_operations.hpp"
#include "installed_host.hpp"
#include "online/sync_answers.hpp"
#include "online_standin.hpp"

namespace vorn::host::online_transport_test {
namespace {

using namespace vorn::host::testing;
using nlohmann::json;

// Turns the callback style of HostCalls into a blocking call, so a test can read an outcome on its
// next line. Arguments default to an empty array, the form for a path that takes none; an object
// passes them by name.
data::HostOutcome callPath(data::HostCalls& calls, const std::string& path,
                           json args = json::array()) {
  // The promise is shared with the callback rather than kept on this stack: after a timeout this
  // function has returned, and a late answer must still find a promise to set.
  auto promise = std::make_shared<std::promise<data::HostOutcome>>();
  calls.call(path, std::move(args),
             [promise](data::HostOutcome o) { promise->set_value(std::move(o)); });
  // Taking the future after the call is fine even when the answer has already come, since the
  // promise keeps the value until it is read.
  auto future = promise->get_future();
  // A path that does not answer becomes a failed outcome with its own code, so the test fails on a
  // comparison instead of hanging the whole run.
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    return {false, {}, {{"code", "test.timeout"}}};
  return future.get();
}

// Success gives the empty string, so a table can hold accepted and refused cases in one column. A
// failure without a code gives "?", which keeps it distinct from success.
std::string codeOf(const data::HostOutcome& o) {
  return o.ok ? "" : o.error.value("code", std::string("?"));
}

// Waits until `done` holds, up to `limit`.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // The steady clock keeps the limit right even if the system time is changed while waiting.
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look after the limit, for a condition that became true during the final sleep; a
  // limit of zero still checks once.
  return done();
}

class OnlineTransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin = new StandinProcess(); }
  static void TearDownTestSuite() {
    delete standin;
    // Cleared after the delete so that no dangling pointer is left for a later use of the static
    // member.
    standin = nullptr;
  }
  void SetUp() override {
    // The process outlives the single test, so counters, shops and changes of the test before must
    // go first; the exact counts and sequence numbers expected below start from this.
    standin->control("POST", "reset");
    context.states = &host.setup.states();
    context.config = &host.config;
    // The callback may run on another thread than the test body, so it appends under the lock and
    // eventsNamed copies under the same lock.
    host.setup.states().manage<WorkerEvents>().connect([this](json message) {
      std::lock_guard g(lock);
      events.push_back(std::move(message));
    });
    served = host.setup.serveWorker(*calls, context);
  }
  // The event callback captures this fixture. Members are destroyed in reverse order, so events
  // and lock go before host; disconnecting here ends the deliveries while both still exist.
  void TearDown() override {
    account().disconnect();
    host.setup.states().state<WorkerEvents>().disconnect();
  }
  OnlineAccount& account() { return host.setup.states().state<OnlineAccount>(); }
  StandinAccount signInOwner(const std::string& email = "owner@shop.test") {
    StandinAccount a = signIn(*standin, email);
    account().connect(fillerFor(*standin, a));
    return a;
  }
  // Returns copies of the payloads in order of arrival, so the caller can compare them without
  // holding the lock while more events come in.
  std::vector<json> eventsNamed(const std::string& name) {
    std::lock_guard g(lock);
    std::vector<json> out;
    for (const json& e : events)
      if (e["name"] == name) out.push_back(e["payload"]);
    return out;
  }
  // Whether the stand-in's head is `cursor` per the worker's last live notice.
  bool heardLive(const std::string& t, int cursor) {
    // Looks through all live notices so far, and the payload must equal the object exactly: an
    // additional field would make it a different notice.
    for (const json& e : eventsNamed("live"))
      if (e == json{{"t", t}, {"cursor", cursor}}) return true;
    return false;
  }

  // Static because gtest creates a new fixture object for each test, while the process has to last
  // from SetUpTestSuite to TearDownTestSuite.
  static inline StandinProcess* standin = nullptr;
  InstalledHost host;
  HostContext context;
  // Declared before served, so the served paths are released first and the calls object after
  // them.
  std::shared_ptr<data::HostCalls> calls = std::make_shared<data::HostCalls>();
  std::vector<data::HostCalls::Serving> served;
  // Guards events; the account link test also uses it for its own list of operations.
  std::mutex lock;
  std::vector<json> events;
};

TEST_F(OnlineTransportTest, WithoutAnApprovedSessionEveryCallIsUnauthorizedAndLiveStaysClosed) {
  // A well-formed change, so that the push below can only be refused for the session and not for
  // its arguments.
  const json changes = json::array(
      {json{{"tbl", "product"}, {"id", "p1"}, {"cols", {{"name", "Cable"}}}, {"at", 1}}});
  // Each path gets arguments of the right shape for the same reason: "unauthorized" must be the
  // answer to a call that is otherwise in order.
  const std::vector<std::pair<std::string, json>> paths = {
      {"transport.register", json::array()},
      {"transport.push", json::array({changes})},
      {"transport.pull", json::array({0})},
      {"counts", json::array()},
      {"team", json::array()},
      {"pictures.upload", json::array({json::array({"a.png"})})},
      {"pictures.download", json::array({json::array({"a.png"})})}};
  // Nobody connected the account, then an account connected but signed out: both refused the same.
  for (bool connected : {false, true}) {
    // The first pass leaves the account unconnected. The second connects a default StandinAccount,
    // which has an empty token and a link that is not approved.
    if (connected) {
      OnlineAccount::Filler f = fillerFor(*standin, StandinAccount{});
      account().connect(f);
    }
    for (const auto& [path, args] : paths)
      EXPECT_EQ(codeOf(callPath(*calls, path, args)), "unauthorized") << path << connected;
    const data::HostOutcome live = callPath(*calls, "live.start");
    EXPECT_TRUE(live.ok);
    EXPECT_TRUE(live.value.is_null());
  }
  // Absence cannot be waited for, so a connection attempt gets some time to show up before the
  // zero is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(standin->control("GET", "sync/state")["live"]["connects"], 0);
  EXPECT_TRUE(eventsNamed("liveState").empty());
  // Nothing reached the service.
  EXPECT_EQ(standin->count("POST /sync/register") + standin->count("POST /sync/push"), 0);
}

TEST_F(OnlineTransportTest, RegisterPushPullAndCountsGoThroughAsTheAccount) {
  signInOwner();
  const data::HostOutcome reg = callPath(*calls, "transport.register");
  ASSERT_TRUE(reg.ok) << reg.error.dump();
  // A new shop has no changes yet, so its head is 0, and its series is empty text.
  EXPECT_EQ(reg.value["series"], "");
  EXPECT_EQ(reg.value["head"], 0);
  EXPECT_EQ(reg.value["shopId"], account().link().shopId);

  const json changes =
      json::array({json{{"tbl", "product"},
                        {"id", "p1"},
                        {"cols", {{"name", "Cable"}, {"price", 100}}},
                        {"at", 10}},
                   json{{"tbl", "product"}, {"id", "p2"}, {"cols", {{"name", "Plug"}}}, {"at", 11}},
                   json{{"tbl", "party"}, {"id", "c1"}, {"cols", {{"name", "Ann"}}}, {"at", 12}}});
  const data::HostOutcome push = callPath(*calls, "transport.push", json::array({changes}));
  ASSERT_TRUE(push.ok) << push.error.dump();
  // The whole object is compared, so an additional field in the answer would fail too.
  EXPECT_EQ(push.value, (json{{"accepted", 3}, {"seq", 3}}));

  // Arguments by name as well as by position; a limit makes pages with `more`.
  const data::HostOutcome page =
      callPath(*calls, "transport.pull", json{{"since", 0}, {"limit", 2}});
  ASSERT_TRUE(page.ok) << page.error.dump();
  // Of three rows, a limit of 2 returns those with seq 1 and 2 and sets more; the remaining row
  // comes with the second pull.
  EXPECT_EQ(page.value["rows"].size(), 2u);
  EXPECT_EQ(page.value["more"], true);
  EXPECT_EQ(page.value["rows"][0], (json{{"tbl", "product"},
                                         {"id", "p1"},
                                         {"data", {{"name", "Cable"}, {"price", 100}}},
                                         {"deleted", false},
                                         {"seq", 1}}));
  // Continues from the next of the first page, as a caller paging through would. One row is left,
  // so more is false and next is 3, the head.
  const data::HostOutcome rest =
      callPath(*calls, "transport.pull", json::array({page.value["next"]}));
  ASSERT_TRUE(rest.ok);
  EXPECT_EQ(rest.value["rows"].size(), 1u);
  EXPECT_EQ(rest.value["more"], false);
  EXPECT_EQ(rest.value["next"], 3);

  const data::HostOutcome counts = callPath(*calls, "counts");
  ASSERT_TRUE(counts.ok);
  // p1 and p2 make two products and c1 one party; the head is the number of the last change, here
  // equal to their sum because no row was changed twice.
  EXPECT_EQ(counts.value, (json{{"counts", {{"product", 2}, {"party", 1}}}, {"head", 3}}));
  const data::HostOutcome team = callPath(*calls, "team");
  ASSERT_TRUE(team.ok) << team.error.dump();
  // The owner of a new shop has no members, and the answer is an empty list rather than null.
  EXPECT_EQ(team.value, (json{{"members", json::array()}}));

  // A since that is not a whole number never reaches the service.
  const int pulls = standin->count("GET /sync/pull");
  // One case for each way to fail: negative, a number as text, a fraction, and no argument at all.
  for (const json& bad : {json::array({-1}), json::array({"3"}), json::array({1.5}), json::array()})
    EXPECT_EQ(codeOf(callPath(*calls, "transport.pull", bad)), "ipc.bad_args") << bad.dump();
  // The same count before and after shows that the host refused these itself and sent no request.
  EXPECT_EQ(standin->count("GET /sync/pull"), pulls);
}

TEST_F(OnlineTransportTest, APushAppliedButUnansweredIsAcceptedOnceWhenSentAgain) {
  signInOwner();
  ASSERT_TRUE(callPath(*calls, "transport.register").ok);
  const json changes = json::array(
      {json{{"tbl", "product"}, {"id", "p1"}, {"cols", {{"name", "Cable"}}}, {"at", 10}}});
  standin->control("POST", "sync/drop-push-answer");
  const data::HostOutcome lost = callPath(*calls, "transport.push", json::array({changes}));
  // Only the failure is checked here; what matters is that the caller cannot tell whether the
  // change was applied and so sends it again.
  EXPECT_FALSE(lost.ok);
  const data::HostOutcome again = callPath(*calls, "transport.push", json::array({changes}));
  // The repeated change is accepted 0 times and seq stays 1. Counting it again would have given
  // seq 2.
  ASSERT_TRUE(again.ok) << again.error.dump();
  // The head before is seq − accepted: the first push's change is counted once.
  EXPECT_EQ(again.value, (json{{"accepted", 0}, {"seq", 1}}));
}

TEST_F(OnlineTransportTest, MalformedAnswersFailWithBadAnswer) {
  signInOwner();
  // One scripted answer and what the host must make of it: id labels a failure, method and path
  // choose the request to be answered, call and args trigger it, and body is sent with status 200.
  struct Case {
    const char* id;
    const char* method;
    const char* path;
    const char* call;
    json args;
    json body;
    std::string code;  // "" = accepted
  };
  // This row has an array where data should be an object, which is tolerated. The two variants
  // below inherit that, so their failure comes from the missing id or the text seq alone.
  const json row{
      {"tbl", "product"}, {"id", "p1"}, {"data", json::array({1})}, {"deleted", false}, {"seq", 1}};
  json noId = row;
  noId.erase("id");
  json stringSeq = row;
  stringSeq["seq"] = "1";
  const std::vector<Case> cases = {
      {"register-no-shop",
       "POST",
       "/sync/register",
       "transport.register",
       json::array(),
       {{"series", "A"}, {"head", 1}},
       "bad_answer"},
      {"register-negative-head",
       "POST",
       "/sync/register",
       "transport.register",
       json::array(),
       {{"shopId", "s"}, {"head", -1}},
       "bad_answer"},
      {"register-no-series",
       "POST",
       "/sync/register",
       "transport.register",
       json::array(),
       {{"shopId", "s"}, {"head", 0}},
       ""},
      {"push-no-seq",
       "POST",
       "/sync/push",
       "transport.push",
       json::array({json::array()}),
       {{"accepted", 0}},
       "bad_answer"},
      {"pull-row-without-id",
       "GET",
       "/sync/pull",
       "transport.pull",
       json::array({0}),
       {{"rows", {noId}}, {"next", 1}},
       "bad_answer"},
      {"pull-seq-as-text",
       "GET",
       "/sync/pull",
       "transport.pull",
       json::array({0}),
       {{"rows", {stringSeq}}, {"next", 1}},
       "bad_answer"},
      {"pull-array-data",
       "GET",
       "/sync/pull",
       "transport.pull",
       json::array({0}),
       {{"rows", {row}}, {"next", 1}, {"more", "yes"}},
       ""},
      {"counts-no-head",
       "GET",
       "/sync/counts",
       "counts",
       json::array(),
       {{"counts", json::object()}},
       "bad_answer"},
      {"team-unknown-role",
       "GET",
       "/team",
       "team",
       json::array(),
       {{"members", {{{"id", "m"}, {"name", "N"}, {"role", "boss"}}}}},
       "bad_answer"},
  };
  for (const Case& c : cases) {
    // Scripts the answer to the next request of this method and path, so it has to be set before
    // the call it is meant for.
    standin->control(
        "POST", "next",
        {{"method", c.method}, {"path", c.path}, {"answer", {{"status", 200}, {"body", c.body}}}});
    const data::HostOutcome o = callPath(*calls, c.call, c.args);
    EXPECT_EQ(codeOf(o), c.code) << c.id << " " << o.error.dump();
    // Fields that are merely odd are put right instead of refused: data as an array becomes an
    // empty object, and a more that is not a boolean becomes false.
    if (std::string(c.id) == "pull-array-data") {
      ASSERT_TRUE(o.ok);
      EXPECT_EQ(o.value["rows"][0]["data"], json::object());
      EXPECT_EQ(o.value["more"], false);
    }
    // A missing series reads as empty text, the same value a new shop gets.
    if (std::string(c.id) == "register-no-series") {
      EXPECT_EQ(o.value["series"], "");
    }
  }
  // A refusal of the service keeps its own code.
  standin->control(
      "POST", "next",
      {{"path", "/sync/push"},
       {"answer", {{"status", 503}, {"body", {{"error", {{"code", "server_busy"}}}}}}}});
  // The filler turns the 503 into an ApiError with the code from the body, and the transport must
  // pass it on rather than replace it with "bad_answer".
  EXPECT_EQ(codeOf(callPath(*calls, "transport.push", json::array({json::array()}))),
            "server_busy");
}

TEST_F(OnlineTransportTest, TeamMembersAreCheckedAndTrimmedToWhatTheWorkerUses) {
  // Calls the check directly, without a request. The first member has a wrong value in most
  // optional fields, the second valid ones with a plain http picture, the third leaves them out
  // and has a picture on a foreign host.
  const json answer =
      online::teamAnswer(json{{"members",
                               {{{"id", "m1"},
                                 {"name", "Ann"},
                                 {"email", 5},
                                 {"role", "cashier"},
                                 {"permissions", {"sales.create", "fly", 3}},
                                 {"status", "away"},
                                 {"linked", "yes"},
                                 {"picture", "https://lh3.googleusercontent.com/a/x"}},
                                {{"id", "m2"},
                                 {"name", "Bo"},
                                 {"email", "bo@x.test"},
                                 {"role", "manager"},
                                 {"status", "suspended"},
                                 {"linked", true},
                                 {"picture", "http://lh3.googleusercontent.com/a/x"}},
                                {{"id", "m3"},
                                 {"name", "Cy"},
                                 {"role", "accountant"},
                                 {"picture", "https://googleusercontent.com.evil.test/a"}}}}});
  // The number as email becomes null, the unknown permission and the 3 are dropped from the list,
  // "away" falls back to "active", and "yes" is not a boolean and so reads as false. The https
  // picture address is kept.
  EXPECT_EQ(answer["members"][0], (json{{"id", "m1"},
                                        {"name", "Ann"},
                                        {"email", nullptr},
                                        {"role", "cashier"},
                                        {"permissions", {"sales.create"}},
                                        {"status", "active"},
                                        {"linked", false},
                                        {"picture", "https://lh3.googleusercontent.com/a/x"}}));
  EXPECT_EQ(answer["members"][1]["status"], "suspended");
  EXPECT_EQ(answer["members"][1]["linked"], true);
  // Same host as the first member's picture, but http instead of https.
  EXPECT_EQ(answer["members"][1]["picture"], nullptr);
  // The host name only begins with googleusercontent.com and ends in another domain, so a check by
  // prefix would have let it through.
  EXPECT_EQ(answer["members"][2]["picture"], nullptr);
  EXPECT_EQ(answer["members"][2]["permissions"], json::array());
  // An empty id is not repaired as the optional fields are: the whole answer is refused.
  EXPECT_THROW(
      online::teamAnswer(json{{"members", {{{"id", ""}, {"name", "A"}, {"role", "cashier"}}}}}),
      ApiError);
}

TEST_F(OnlineTransportTest, TheLiveChannelCarriesTheBearerTokenAndTellsTheWorker) {
  const StandinAccount a = signInOwner();
  ASSERT_TRUE(callPath(*calls, "live.start").ok);
  // The greeting carries the head, which is 0 because nothing has been pushed since the reset.
  ASSERT_TRUE(eventually([&] { return heardLive("hello", 0); }));
  // Exactly one liveState so far. Later checks compare the full sequence, so a repeated notice of
  // the same state would show.
  EXPECT_EQ(eventsNamed("liveState"), std::vector<json>{true});
  const json live = standin->control("GET", "sync/state")["live"];
  // A list with one entry proves both that the token was sent and that a single connection was
  // made.
  EXPECT_EQ(live["authorizations"], json::array({"Bearer " + a.token}));

  // Another PC's push is news; the head when asked.
  ASSERT_TRUE(callPath(*calls, "transport.push",
                       json::array({json::array({json{
                           {"tbl", "product"}, {"id", "p1"}, {"cols", {{"n", 1}}}, {"at", 1}}})}))
                  .ok);
  // The push moves the head from 0 to 1, and the channel reports it without being asked.
  EXPECT_TRUE(eventually([&] { return heardLive("changed", 1); }));
  ASSERT_TRUE(callPath(*calls, "live.head").ok);
  EXPECT_TRUE(eventually([&] { return heardLive("head", 1); }));

  // The server replaces the connection (4001): closed, then open again about half a second later.
  standin->control("POST", "sync/live-close", {{"code", 4001}});
  // Three notices mean open, closed and open again. The limit of three seconds leaves ample room
  // for the short delay before the retry.
  EXPECT_TRUE(
      eventually([&] { return eventsNamed("liveState").size() >= 3; }, std::chrono::seconds(3)));
  EXPECT_EQ(eventsNamed("liveState"), (std::vector<json>{true, false, true}));
  EXPECT_EQ(standin->control("GET", "sync/state")["live"]["connects"], 2);

  // Stopped: closed with 1000 and not tried again.
  ASSERT_TRUE(callPath(*calls, "live.stop").ok);
  EXPECT_TRUE(
      eventually([&] { return standin->control("GET", "sync/state")["live"]["open"] == 0; }));
  // Longer than the half second or so after which the replaced connection came back above, so an
  // unwanted retry would have happened by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(standin->control("GET", "sync/state")["live"]["connects"], 2);
  EXPECT_EQ(eventsNamed("liveState").back(), false);
}

TEST_F(OnlineTransportTest, ARefusedSocketIsRetriedWhileWantedAndSignedOutClosesIt) {
  // A token the service does not know: the upgrade is refused and retried with back-off, no open.
  StandinAccount stale = signIn(*standin, "owner@shop.test");
  // Only the token is spoiled. The link remains approved, so the host goes ahead with the
  // connection and it is the service that refuses.
  stale.token = "at_unknown";
  account().connect(fillerFor(*standin, stale));
  account().linkChanged(stale.link);
  ASSERT_TRUE(callPath(*calls, "live.start").ok);
  // At least one, not exactly one: with retries running, a second attempt may already have been
  // counted.
  EXPECT_TRUE(eventually([&] { return standin->count("UPGRADE /sync/live") >= 1; }));
  // A refused attempt changes no state for the worker, which still has not seen the channel open.
  EXPECT_TRUE(eventsNamed("liveState").empty());
  // The session ends: the channel is stopped at once, whatever the worker does.
  account().linkChanged(AccountLink{});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // an attempt already under way lands
  const int tried = standin->count("UPGRADE /sync/live");
  // Long enough for further back-off attempts to show if the channel were still wanted; the count
  // must stay where it was.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(standin->count("UPGRADE /sync/live"), tried);
}

TEST_F(OnlineTransportTest, TheAccountLinkReachesTheWorkerWhenItChangesAndWhenAPageStarts) {
  std::vector<std::pair<std::string, json>> asked;
  auto& operations = host.setup.states().state<WorkerOperations>();
  // Stands in for the worker: records each operation and answers at once with success, so nothing
  // remains pending.
  operations.connect(
      [&](bool, std::string name, json args, std::function<void(const json&)> answered) {
        {
          std::lock_guard g(lock);
          asked.emplace_back(name, args);
        }
        answered(json{{"ok", true}, {"value", nullptr}});
      });
  // Hands out a copy under the lock, because operations may arrive while the test is reading.
  auto sent = [&] {
    std::lock_guard g(lock);
    return asked;
  };
  // The owner signs in first so that the shop exists for the staff account to belong to. The
  // lambda is called on the spot, which lets the result be const.
  const StandinAccount staff = [&] {
    signIn(*standin, "owner@shop.test");
    return signIn(*standin, "staff@shop.test", "staff", "owner@shop.test");
  }();
  account().connect(fillerFor(*standin, staff));
  account().linkChanged(staff.link);
  ASSERT_TRUE(eventually([&] { return sent().size() == 1; }));
  EXPECT_EQ(sent()[0].first, "syncAccount");
  EXPECT_EQ(sent()[0].second, (json{{"approved", true},
                                    {"shopId", staff.link.shopId},
                                    {"staff", true},
                                    {"memberId", staff.link.memberId}}));
  // A page that starts anew knows nothing of earlier notices, so the same link is sent again
  // although it has not changed.
  host.setup.mainPageStarted();
  ASSERT_TRUE(eventually([&] { return sent().size() == 2; }));
  EXPECT_EQ(sent()[1], sent()[0]);
  // Signed out: unconnected, the link is no shop and not approved.
  account().disconnect();
  account().linkChanged(AccountLink{});
  ASSERT_TRUE(eventually([&] { return sent().size() == 3; }));
  // The missing shop and member are sent as null.
  EXPECT_EQ(
      sent()[2].second,
      (json{{"approved", false}, {"shopId", nullptr}, {"staff", false}, {"memberId", nullptr}}));
  // The callback refers to the local list by reference, and the host outlives this function, so it
  // must be disconnected before the list is gone.
  operations.disconnect();
}

}  // namespace
}  // namespace vorn::host::online_transport_test
