// The account feature as start-up installs it: the worker's staff start reads its facts from
// the account's session and this PC's last user, and the page's secure-store commands stay
// away from the records the account keeps.
#include <gtest/gtest.h>

#include "account/session.hpp"
#include "core/bridge.hpp"
#include "core/online_account.hpp"
#include "core/secret_records.hpp"
#include "installed_host.hpp"
#include "recording_responder.hpp"

namespace vorn::host {
namespace {

using nlohmann::json;

// Runs the account feature as the host installs it and looks at it from two sides. Two tests put
// texts into SecretRecords, have serveWorker register its calls and ask for the staff's start
// facts; a third sends secure-store commands through a Bridge. callPath turns the callback's
// answer into a return value; the callback writes to a local variable by reference, so the answer
// has to come before call returns.
data::HostOutcome callPath(data::HostCalls& calls, const std::string& path, json args) {
  data::HostOutcome outcome;
  calls.call(path, std::move(args), [&outcome](data::HostOutcome o) { outcome = std::move(o); });
  return outcome;
}

TEST(AccountInstalled, StaffStartFactsComeFromTheSessionAndTheLastUser) {
  testing::InstalledHost host;
  SecretRecords& records = host.setup.states().state<SecretRecords>();
  records.set("vorn.last-user.v1", "st-9");
  // The session goes in as the serialised text the account keeps, and before link() and
  // serveWorker, so that their first read finds it.
  records.set(
      account::kSessionKey,
      json({{"account", {{"id", "a1"}, {"email", "kasun@shop.test"}, {"name", "Kasun"}}},
            {"tokens", {{"accessToken", "at"}, {"refreshToken", "rt"}, {"accessExpiresAt", 1}}},
            {"shop",
             {{"id", "s1"},
              {"role", "staff"},
              {"memberId", "m-3"},
              {"staffRole", "cashier"},
              {"permissions", json::array()}}}})
          .dump());
  // The other online features see the kept session before anything else read it.
  const AccountLink link = host.setup.states().state<OnlineAccount>().link();
  EXPECT_TRUE(link.approved);
  EXPECT_EQ(link.shopId, "s1");
  EXPECT_TRUE(link.staff);
  EXPECT_EQ(link.memberId, "m-3");
  HostContext ctx;
  ctx.states = &host.setup.states();
  ctx.config = &host.config;
  data::HostCalls calls;
  // Kept in a variable so that whatever serveWorker returns lives on while the call below runs.
  auto served = host.setup.serveWorker(calls, ctx);
  const data::HostOutcome facts = callPath(calls, "staff.startFacts", json::object());
  ASSERT_TRUE(facts.ok);
  // A staff member's own PC never opens a remembered user's session.
  EXPECT_EQ(facts.value, json({{"ownPc", true},
                               {"email", "kasun@shop.test"},
                               {"memberId", "m-3"},
                               {"ownerAccount", false},
                               {"lastUserId", nullptr}}));
}

TEST(AccountInstalled, SignedOutTheLastUserIsAllThereIs) {
  testing::InstalledHost host;
  host.setup.states().state<SecretRecords>().set("vorn.last-user.v1", "st-9");
  HostContext ctx;
  ctx.states = &host.setup.states();
  ctx.config = &host.config;
  data::HostCalls calls;
  auto served = host.setup.serveWorker(calls, ctx);
  // With no session record the account fields come back empty and ownPc is false, and st-9 is
  // passed on; with the staff session in the test above, the same record gave null.
  EXPECT_EQ(callPath(calls, "staff.startFacts", json::object()).value,
            json({{"ownPc", false},
                  {"email", ""},
                  {"memberId", ""},
                  {"ownerAccount", false},
                  {"lastUserId", "st-9"}}));
}

TEST(AccountInstalled, ThePageCannotReachTheAccountsRecords) {
  testing::InstalledHost host;
  HostContext ctx;
  ctx.states = &host.setup.states();
  ctx.config = &host.config;
  // Both spawn hooks run their job on the spot, so the responder has its answer by the time invoke
  // returns and no waiting is needed.
  ctx.spawnTask = [](std::function<void()> job) { job(); };
  ctx.spawnBlocking = [](std::function<void()> job) { job(); };
  Bridge bridge(host.setup.commands(), ctx);
  for (const char* key : {"vorn.account.session.v1", "vorn.account.device.v1"}) {
    for (const char* command : {"secure_get", "secure_set", "secure_delete"}) {
      auto r = std::make_shared<testing::RecordingResponder>();
      Call call;
      call.name = command;
      call.label = "main";
      call.args = {{"key", key}, {"value", "x"}};
      // The value goes along with secure_set alone; the other two commands are sent with just the
      // key.
      if (std::string(command) != "secure_set") call.args.erase("value");
      // invoke returns true for these refused calls too; the refusal arrives through the
      // responder's failure, so both are checked.
      ASSERT_TRUE(bridge.invoke(call, r)) << command;
      EXPECT_EQ(r->failure, "This record is kept by the host.") << command << " " << key;
    }
  }
}

}  // namespace
}  // namespace vorn::host
