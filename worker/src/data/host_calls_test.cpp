/*
 * Checks how HostCalls settles a call: serve() registers a handler for a path, call() passes it
 * the JSON arguments and a HostReply, and the caller's callback receives a HostOutcome. The tests
 * gather outcomes in a list, whose size shows both that a call is still pending and that a second
 * answer was dropped. They cover a path nobody serves, an answer from another thread, handlers
 * that throw or fail, and a handler withdrawn with calls open.
 */
#include "data/host_calls.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "data/domain_error.hpp"

namespace vorn::data {
namespace {

// The callbacks hold `this`, so the object must stay in place until the last call has settled. The
// list has no lock: a test that answers from another thread joins it before reading.
struct Outcomes {
  std::vector<HostOutcome> seen;
  HostCalls::Done done() {
    return [this](HostOutcome outcome) { seen.push_back(std::move(outcome)); };
  }
};

TEST(HostCalls, UnservedPathFailsAtOnceWithHostUnavailable) {
  HostCalls calls;
  Outcomes outcomes;
  calls.call("transport.pull", nlohmann::json::array(), outcomes.done());
  ASSERT_EQ(outcomes.seen.size(), 1u);
  EXPECT_FALSE(outcomes.seen[0].ok);
  EXPECT_EQ(outcomes.seen[0].error,
            (nlohmann::json{{"code", "host.unavailable"}, {"message", "transport.pull"}}));
}

TEST(HostCalls, HandlerAnswersFromAnotherThreadOnceOnly) {
  HostCalls calls;
  std::optional<HostReply> kept;
  auto serving = calls.serve("mirror.list", [&](nlohmann::json args, HostReply reply) {
    EXPECT_EQ(args, nlohmann::json::array({1}));
    // The copy outlives the handler's return, which leaves the call open until someone answers
    // through it.
    kept = reply;
  });
  Outcomes outcomes;
  calls.call("mirror.list", nlohmann::json::array({1}), outcomes.done());
  EXPECT_TRUE(outcomes.seen.empty());
  std::thread([&] {
    kept->resolve(nlohmann::json::array({"a"}));
    // A second answer has no effect: the list stays at one entry and that entry stays ok.
    kept->fail("too late");
  }).join();
  ASSERT_EQ(outcomes.seen.size(), 1u);
  EXPECT_TRUE(outcomes.seen[0].ok);
  EXPECT_EQ(outcomes.seen[0].value, nlohmann::json::array({"a"}));
}

TEST(HostCalls, HandlerFailuresBecomeErrorRecords) {
  HostCalls calls;
  auto throwing = calls.serve("mirror.read", [](nlohmann::json, HostReply) {
    throw DomainError("mirror.missing", "no such copy", "copy-3");
  });
  auto failing = calls.serve("mirror.keep", [](nlohmann::json, HostReply reply) {
    reply.fail("The copies could not be set aside");
  });
  Outcomes outcomes;
  calls.call("mirror.read", nlohmann::json::array(), outcomes.done());
  calls.call("mirror.keep", nlohmann::json::array(), outcomes.done());
  ASSERT_EQ(outcomes.seen.size(), 2u);
  EXPECT_EQ(outcomes.seen[0].error,
            (nlohmann::json{
                {"code", "mirror.missing"}, {"message", "no such copy"}, {"details", "copy-3"}}));
  // A plain fail() carries only text, so the code is "unexpected". The comparison is exact, so a
  // "details" key would break it.
  EXPECT_EQ(
      outcomes.seen[1].error,
      (nlohmann::json{{"code", "unexpected"}, {"message", "The copies could not be set aside"}}));
}

TEST(HostCalls, PendingCallsFailWhenTheirServerGoesAway) {
  HostCalls calls;
  std::vector<HostReply> kept;
  auto serving =
      calls.serve("mirror.write", [&](nlohmann::json, HostReply reply) { kept.push_back(reply); });
  auto other =
      calls.serve("counts", [&](nlohmann::json, HostReply reply) { kept.push_back(reply); });
  Outcomes outcomes;
  calls.call("mirror.write", nlohmann::json::array(), outcomes.done());
  calls.call("counts", nlohmann::json::array(), outcomes.done());
  // Settles the open "mirror.write" call before returning; "counts" stays pending until its own
  // reply below.
  serving.withdraw();
  ASSERT_EQ(outcomes.seen.size(), 1u);
  EXPECT_EQ(outcomes.seen[0].error,
            (nlohmann::json{{"code", "host.unavailable"}, {"message", "mirror.write"}}));
  kept[0].resolve("late");  // the withdrawn call stays settled
  EXPECT_EQ(outcomes.seen.size(), 1u);
  calls.call("mirror.write", nlohmann::json::array(), outcomes.done());
  ASSERT_EQ(outcomes.seen.size(), 2u);
  EXPECT_EQ(outcomes.seen[1].error["code"], "host.unavailable");
  kept[1].resolve(7);  // the other path was not affected
  ASSERT_EQ(outcomes.seen.size(), 3u);
  EXPECT_EQ(outcomes.seen[2].value, 7);
}

}  // namespace
}  // namespace vorn::data
