// The account session against the hosted API's stand-in (a real node process), the real
// sign-in listener, a real secure store and a browser that follows the redirects: sign-in,
// renewal (ahead of expiry, once for parallel calls, once more on "unauthorized"), the
// failure rule, approval, sign-out, deletion, one's own shop, the team's accept and the owner
// PIN's hand-over.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <thread>

#include "account/session.hpp"
#include "account/sign_in_listener.hpp"
#include "account/team.hpp"
#include "account_standin.hpp"
#include "core/clock.hpp"
#include "secure_store/secure_store.hpp"
#include "temp_dir.hpp"

namespace vorn::host::account {
namespace {

using nlohmann::json;

struct Rig {
  testing::Standin standin;
  vorn::testing::TempDir folder;
  secure_store::SecureStore store{folder.path()};
  SecretRecords records;
  OauthListenerState listener;
  NetworkProbe probe{standin.origin() + "/"};
  DailyLimitWindow limits;
  ApiClient api{{standin.origin(), &probe, &limits, nullptr, kRequestTimeout}};
  std::mutex lock;
  std::vector<std::string> opened;
  HttpAnswer lastPage;
  std::string deviceName = "Till 1";
  std::atomic<int> changes{0};
  std::unique_ptr<AccountSession> session;

  Rig() {
    // The records are a front for the store, so a test can look into store directly for what the
    // session kept or removed.
    records.connect({[this](const std::string& k) { return store.get(k); },
                     [this](const std::string& k, const std::string& v) { store.set(k, v); },
                     [this](const std::string& k) { store.remove(k); }});
    session = make();
  }

  // Builds one more session over the same records, API, listener and browser. The constructor uses
  // it for the first one, and a second call plays the program after a restart, with its state
  // coming from the stored records.
  std::unique_ptr<AccountSession> make() {
    SessionDeps deps;
    deps.records = &records;
    deps.api = &api;
    deps.limits = &limits;
    deps.authUrl = standin.origin() + "/oauth/authorize";
    deps.appVersion = "0.1.12";
    deps.listen = [this](const std::string& token,
                         std::function<void(const std::string&)> deliver) {
      return listener.listen(token, std::move(deliver));
    };
    deps.openBrowser = [this](const std::string& url) {
      // The whole redirect chain runs inside this call, up to the listener's closing page, and
      // before the lock is taken, so the lock is not held for the length of several requests.
      HttpAnswer page = testing::browse(url);
      std::lock_guard g(lock);
      opened.push_back(url);
      lastPage = page;
    };
    // A function rather than a copied text: a test can change deviceName after the session is
    // built and still see it used.
    deps.deviceName = [this] { return deviceName; };
    deps.changed = [this] { ++changes; };
    deps.signInTimeout = std::chrono::milliseconds(3000);
    return std::make_unique<AccountSession>(std::move(deps));
  }

  json signIn(const std::string& email, const std::string& name = "Nimal") {
    standin.control("identity", {{"email", email}, {"name", name}});
    return session->signIn(false);
  }
  std::string gate() const { return session->snapshot()["gate"]; }
  int refreshes() const { return standin.count("POST /session/refresh"); }
};

// Turns an outcome into a text that can be compared: the ApiError's code, or "ok" when nothing was
// thrown. Another kind of exception passes through and fails the test.
std::string codeOf(const std::function<void()>& f) {
  try {
    f();
    return "ok";
  } catch (const ApiError& e) {
    return e.code();
  }
}

TEST(AccountPieces, ChallengeDeviceNameAndMembership) {
  // The example verifier and challenge of the PKCE standard.
  EXPECT_EQ(codeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // A name of only spaces falls back to a fixed one, the ends are trimmed, line break included,
  // and 70 characters are cut to 60.
  EXPECT_EQ(signInDeviceName("   "), "Windows PC");
  EXPECT_EQ(signInDeviceName("  Front till \n"), "Front till");
  EXPECT_EQ(signInDeviceName(std::string(70, 'x')), std::string(60, 'x'));

  struct Case {
    const char* id;
    json shop;
    json read;  // "server" when refused
  };
  // Required and optional parts fail differently: an id of 101 characters refuses the shop, while
  // a blank name or a type of 41 characters just becomes null. Unknown permissions are dropped and
  // the rest come back in a fixed order: reports.view, bogus, sales.create is read as
  // sales.create, reports.view.
  const Case cases[] = {
      {"none", nullptr, nullptr},
      {"owner",
       {{"id", "s1"}, {"name", "  Lanka Mart "}, {"role", "owner"}},
       {{"id", "s1"}, {"name", "Lanka Mart"}, {"type", nullptr}, {"role", "owner"}}},
      {"blank name, long type",
       {{"id", "s1"}, {"name", "  "}, {"type", std::string(41, 't')}, {"role", "owner"}},
       {{"id", "s1"}, {"name", nullptr}, {"type", nullptr}, {"role", "owner"}}},
      {"staff, unknown permission dropped",
       {{"id", "s1"},
        {"role", "staff"},
        {"memberId", "m1"},
        {"staffRole", "cashier"},
        {"permissions", {"reports.view", "bogus", "sales.create"}}},
       {{"id", "s1"},
        {"name", nullptr},
        {"type", nullptr},
        {"role", "staff"},
        {"memberId", "m1"},
        {"staffRole", "cashier"},
        {"permissions", {"sales.create", "reports.view"}}}},
      {"staff without member id",
       {{"id", "s1"}, {"role", "staff"}, {"staffRole", "cashier"}},
       "server"},
      {"staff role owner",
       {{"id", "s1"}, {"role", "staff"}, {"memberId", "m"}, {"staffRole", "owner"}},
       "server"},
      {"unknown role", {{"id", "s1"}, {"role", "boss"}}, "server"},
      {"id too long", {{"id", std::string(101, 'i')}, {"role", "owner"}}, "server"},
      {"not an object", "shop", "server"},
  };
  for (const Case& c : cases) {
    // The text "server" in read marks a refusal; an accepted membership is an object or null, so
    // the two cannot be confused.
    if (c.read == "server") {
      EXPECT_EQ(codeOf([&] { readMembership(c.shop); }), "server") << c.id;
    } else {
      EXPECT_EQ(readMembership(c.shop), c.read) << c.id;
    }
  }
}

TEST(AccountPieces, PermissionNamesAreThoseOfTheStaffCatalogue) {
  std::ifstream in(VORN_PERMISSIONS_JSON);
  const json catalogue = json::parse(in);
  json all = json::array();
  // A catalogue entry may be an object with a name or the bare name itself; both give a plain text
  // here.
  for (const json& p : catalogue["permissions"]) all.push_back(p.is_object() ? p["name"] : p);
  const json read = readMembership({{"id", "s"},
                                    {"role", "staff"},
                                    {"memberId", "m"},
                                    {"staffRole", "manager"},
                                    {"permissions", all}});
  // readMembership drops names it does not know and orders the others, so equality needs each
  // catalogue name to be known to it, in the catalogue's order.
  EXPECT_EQ(read["permissions"], all);
}

TEST(AccountSession, SignsInThroughTheBrowserAndKeepsTheSessionAcrossARestart) {
  Rig rig;
  rig.deviceName = "   ";
  rig.session->preload();
  EXPECT_EQ(rig.gate(), "signIn");
  EXPECT_EQ(rig.signIn("owner@shop.test"), json({{"ok", true}}));

  ASSERT_EQ(rig.opened.size(), 1u);
  const std::string& url = rig.opened[0];
  for (const std::string part :
       {"client_id=standin-client", "response_type=code", "scope=openid%20email%20profile",
        "code_challenge_method=S256", "prompt=select_account", "&state=vp1."}) {
    EXPECT_NE(url.find(part), std::string::npos) << part;
  }
  EXPECT_NE(url.find("redirect_uri=" + std::string("http%3A%2F%2F127.0.0.1%3A") +
                     std::to_string(rig.standin.port()) +
                     "%2Fapi%2Fapp%2Fv1%2Foauth%2Fgoogle%2Fcallback"),
            std::string::npos);
  EXPECT_EQ(rig.lastPage.status, 200);
  EXPECT_NE(rig.lastPage.body.find("You can close this tab"), std::string::npos);

  const json snap = rig.session->snapshot();
  // Signed in and approved but without a shop, the gate stands at choose; creating a shop below
  // moves it to app.
  EXPECT_EQ(snap["gate"], "choose");
  EXPECT_EQ(snap["account"]["email"], "owner@shop.test");
  EXPECT_FALSE(snap.dump().find("at_") != std::string::npos) << "a token in the snapshot";
  const json state = rig.standin.control("state");
  EXPECT_EQ(state["sessions"][0]["deviceName"], "Windows PC");
  // The device id has a record of its own, and the id the server was given must be the stored one.
  const auto device = rig.store.get(kDeviceKey);
  ASSERT_TRUE(device);
  EXPECT_EQ(state["sessions"][0]["deviceId"], *device);
  EXPECT_GT(rig.changes.load(), 0);

  // One's own shop.
  const json shop = rig.session->createShop("Lanka Mart");
  EXPECT_EQ(shop["role"], "owner");
  EXPECT_EQ(rig.gate(), "app");
  const AccountLink link = rig.session->link();
  EXPECT_TRUE(link.approved);
  EXPECT_EQ(link.shopId, shop["id"]);
  EXPECT_FALSE(link.staff);
  EXPECT_EQ(codeOf([&] { rig.session->createShop("Again"); }), "already_owner");

  // A new process reads the same session and calls with it.
  auto again = rig.make();
  again->preload();
  EXPECT_EQ(again->snapshot()["gate"], "app");
  // ownPc is false here although the owner is signed in; a staff membership, as in the team test
  // further down, gives true together with a member id.
  EXPECT_EQ(again->staffFacts(), json({{"ownPc", false},
                                       {"email", "owner@shop.test"},
                                       {"memberId", ""},
                                       {"ownerAccount", true}}));
  EXPECT_EQ(again->authorized("GET", "/session/status?deviceId=" + *device, nullptr)["approval"],
            "approved");
}

TEST(AccountSession, FailedSignInsLeaveTheSessionAsItWas) {
  Rig rig;
  // The person closes the provider's page: access denied.
  rig.standin.control("identity", {{"denied", true}});
  EXPECT_EQ(rig.session->signIn(false), json({{"ok", false}, {"code", "cancelled"}}));
  EXPECT_EQ(rig.gate(), "signIn");

  // No client id anywhere.
  rig.standin.control("client-id", {{"clientId", nullptr}});
  // A missing client id comes back as a code in the answer, not as an exception, as do the other
  // failed sign-ins here.
  EXPECT_EQ(rig.signIn("a@shop.test"), json({{"ok", false}, {"code", "not_configured"}}));
  rig.standin.control("client-id", {{"clientId", "standin-client"}});
  rig.standin.control("reset");

  ASSERT_EQ(rig.signIn("a@shop.test"), json({{"ok", true}}));
  const auto stored = rig.store.get(kSessionKey);
  // The browser never comes back: time-out, and the kept session stays.
  auto quiet = [&] {
    // Shares the rig's records, so its failed sign-in is tried against the same stored session.
    // The browser does nothing and the wait is cut to 300 ms, which leaves the time-out as the way
    // out.
    SessionDeps deps;
    deps.records = &rig.records;
    deps.api = &rig.api;
    deps.limits = &rig.limits;
    deps.authUrl = rig.standin.origin() + "/oauth/authorize";
    deps.appVersion = "0.1.12";
    deps.listen = [&](const std::string& t, std::function<void(const std::string&)> d) {
      return rig.listener.listen(t, std::move(d));
    };
    deps.openBrowser = [](const std::string&) {};
    deps.signInTimeout = std::chrono::milliseconds(300);
    return std::make_unique<AccountSession>(std::move(deps));
  }();
  EXPECT_EQ(quiet->signIn(false), json({{"ok", false}, {"code", "timeout"}}));
  EXPECT_EQ(rig.store.get(kSessionKey), stored);

  // The server is unreachable: offline or blocked comes back as the code.
  rig.standin.control("next", {{"answer", "busy"}, {"path", "/session/nonce"}});
  // The nonce request is answered busy, so the sign-in fails with server_busy, and the stored text
  // still has to be the same.
  EXPECT_EQ(rig.signIn("a@shop.test"), json({{"ok", false}, {"code", "server_busy"}}));
  EXPECT_EQ(rig.store.get(kSessionKey), stored);
}

TEST(AccountSession, ASecondSignInCancelsTheFirstWhoseRedirectNoLongerLands) {
  Rig rig;
  std::mutex lock;
  std::condition_variable wake;
  std::vector<std::string> urls;
  SessionDeps deps;
  deps.records = &rig.records;
  deps.api = &rig.api;
  deps.limits = &rig.limits;
  deps.authUrl = rig.standin.origin() + "/oauth/authorize";
  deps.appVersion = "0.1.12";
  deps.listen = [&](const std::string& t, std::function<void(const std::string&)> d) {
    return rig.listener.listen(t, std::move(d));
  };
  // The first page is left open; the second is followed.
  deps.openBrowser = [&](const std::string& url) {
    // The count has to be read under the lock, as two sign-ins call this from two threads. The
    // lock is released before browse, which runs the second sign-in's whole chain of requests.
    std::unique_lock g(lock);
    urls.push_back(url);
    wake.notify_all();
    if (urls.size() == 2) {
      g.unlock();
      testing::browse(url);
    }
  };
  deps.signInTimeout = std::chrono::milliseconds(5000);
  AccountSession session(std::move(deps));
  rig.standin.control("identity", {{"email", "second@shop.test"}});
  json first;
  // signIn blocks until its redirect, a cancel or the time-out, so the first one needs a thread of
  // its own.
  std::thread firstSignIn([&] { first = session.signIn(false); });
  {
    // The second sign-in may start only once the first has opened its page; otherwise the order of
    // urls, and so which page gets followed, would be open.
    std::unique_lock g(lock);
    wake.wait_for(g, std::chrono::seconds(10), [&] { return !urls.empty(); });
  }
  const json second = session.signIn(false);
  firstSignIn.join();
  // The code is cancelled, not timeout: the first ended because of the second, not by running out
  // its 5 s.
  EXPECT_EQ(first, json({{"ok", false}, {"code", "cancelled"}}));
  EXPECT_EQ(second, json({{"ok", true}}));
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(session.snapshot()["account"]["email"], "second@shop.test");
  // The first page's redirect, followed late, finds no listener any more.
  rig.standin.control("identity", {{"email", "late@shop.test"}});
  EXPECT_FALSE(testing::browse(urls[0]).answered);
  EXPECT_EQ(session.snapshot()["account"]["email"], "second@shop.test");
}

TEST(AccountSession, AStoredTextThatIsNotJsonIsNoSession) {
  Rig rig;
  rig.store.set(kSessionKey, "{not json");
  rig.session->preload();
  // The unreadable text counts as signed out and raises no parse error; the sign-in below then
  // replaces it.
  EXPECT_EQ(rig.gate(), "signIn");
  EXPECT_EQ(codeOf([&] { rig.session->authorized("GET", "/team", nullptr); }), "unauthorized");
  ASSERT_EQ(rig.signIn("b@shop.test"), json({{"ok", true}}));
  EXPECT_EQ(json::parse(*rig.store.get(kSessionKey))["account"]["email"], "b@shop.test");
}

TEST(AccountSession, RenewsAheadOfExpiryOnceForParallelCallsAndOnceMoreOnUnauthorized) {
  Rig rig;
  // The life applies to tokens issued from now on, so it is set before the sign-in and raised
  // again before the renewal.
  rig.standin.control("token-life", {{"seconds", 30}});
  ASSERT_EQ(rig.signIn("c@shop.test"), json({{"ok", true}}));
  const std::string device = *rig.store.get(kDeviceKey);
  const std::string status = "/session/status?deviceId=" + device;
  EXPECT_EQ(rig.refreshes(), 0);

  // The token expires in 30 s: renewed before the call; eight callers at once share one renewal.
  rig.standin.control("token-life", {{"seconds", 3600}});
  std::vector<std::thread> callers;
  std::atomic<int> answered{0};
  // All eight find a token close to its end; one renewal has to serve them all, giving eight
  // answers and a single refresh request.
  for (int i = 0; i < 8; ++i)
    callers.emplace_back([&] {
      if (rig.session->authorized("GET", status, nullptr)["approval"] == "approved") ++answered;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(answered.load(), 8);
  EXPECT_EQ(rig.refreshes(), 1);

  // The server no longer takes the token although it has not expired here: one renewal, and
  // the call runs again.
  rig.standin.control("expire-access");
  EXPECT_EQ(rig.session->authorized("GET", status, nullptr)["approval"], "approved");
  EXPECT_EQ(rig.refreshes(), 2);
  // Eight calls from the threads, then the refused one and its repeat: 8 + 2 = 10.
  EXPECT_EQ(rig.standin.count("GET /session/status"), 10);

  // A forced refresh renews; an unforced one within 10 minutes does not.
  rig.session->refresh(false);
  EXPECT_EQ(rig.refreshes(), 2);
  rig.session->refresh(true);
  EXPECT_EQ(rig.refreshes(), 3);
  // While the daily limit pauses online work, refresh does nothing.
  rig.limits.hit(static_cast<std::int64_t>(unixMillisNow()));
  rig.session->refresh(true);
  EXPECT_EQ(rig.refreshes(), 3);
  // The pause is lifted before the next call, which must reach the server to be refused there.
  rig.limits.clear();

  // Still unauthorized after the renewal: the session ends, and says why.
  rig.standin.control(
      "next", {{"answer", {{"status", 401}, {"body", {{"error", {{"code", "unauthorized"}}}}}}},
               {"path", "/session/status"},
               {"times", 2}});
  // The prepared 401 is given twice, to the call and to its repeat after the renewal; given once,
  // the repeat would succeed and the session would go on.
  EXPECT_EQ(codeOf([&] { rig.session->authorized("GET", status, nullptr); }), "unauthorized");
  EXPECT_EQ(rig.gate(), "signIn");
  EXPECT_EQ(rig.session->snapshot()["endedBy"], "unauthorized");
  // Ending the session also removes its stored record, so a restart would not bring it back.
  EXPECT_FALSE(rig.store.get(kSessionKey).has_value());
}

TEST(AccountSession, TheFailureRuleEndsTheSessionOnlyForItsCodes) {
  Rig rig;
  ASSERT_EQ(rig.signIn("d@shop.test"), json({{"ok", true}}));
  const std::string status = "/session/status?deviceId=" + *rig.store.get(kDeviceKey);
  // Neither a busy server nor a forbidden call ends the session: the caller gets the code, and the
  // gate stays at choose.
  for (const char* kept : {"server_busy", "forbidden"}) {
    json answer = "busy";
    if (kept != std::string("server_busy"))
      answer = {{"status", 403}, {"body", {{"error", {{"code", kept}}}}}};
    rig.standin.control("next", {{"answer", answer}, {"path", "/session/status"}});
    EXPECT_EQ(codeOf([&] { rig.session->authorized("GET", status, nullptr); }), kept);
    EXPECT_EQ(rig.gate(), "choose") << kept;
  }
  rig.standin.control(
      "next", {{"answer", {{"status", 403}, {"body", {{"error", {{"code", "device_pending"}}}}}}},
               {"path", "/session/status"}});
  EXPECT_EQ(codeOf([&] { rig.session->authorized("GET", status, nullptr); }), "device_pending");
  // device_pending lies between the two: the session is kept, but the gate moves to waiting until
  // an approval check succeeds.
  EXPECT_EQ(rig.gate(), "waiting");
  // Waiting: other features' calls are refused here without asking the server.
  EXPECT_EQ(codeOf([&] { rig.session->authorized("GET", "/team", nullptr); }), "unauthorized");
  EXPECT_EQ(rig.standin.count("GET /team"), 0);
  rig.session->checkApproval();  // the stand-in approves this device
  EXPECT_EQ(rig.gate(), "choose");

  rig.standin.control(
      "next", {{"answer", {{"status", 401}, {"body", {{"error", {{"code", "session_revoked"}}}}}}},
               {"path", "/session/status"}});
  // This 401 carries session_revoked, and that code, not unauthorized, is what the caller gets and
  // the snapshot keeps in endedBy.
  EXPECT_EQ(codeOf([&] { rig.session->authorized("GET", status, nullptr); }), "session_revoked");
  const json snap = rig.session->snapshot();
  EXPECT_EQ(snap["gate"], "signIn");
  EXPECT_EQ(snap["endedBy"], "session_revoked");
  // The next sign-in clears why the last one ended.
  ASSERT_EQ(rig.signIn("d@shop.test"), json({{"ok", true}}));
  EXPECT_EQ(rig.session->snapshot()["endedBy"], nullptr);
}

TEST(AccountSession, ApprovalWaitsThenApprovesOrRejects) {
  Rig rig;
  // Pending is made the default before the sign-in, since this PC's device id is read from the
  // store only afterwards.
  rig.standin.control("approval", {{"default", "pending"}});
  ASSERT_EQ(rig.signIn("staff@shop.test"), json({{"ok", true}}));
  EXPECT_EQ(rig.gate(), "waiting");
  // Being signed in is not enough for the other features: link stays unapproved while the device
  // waits.
  EXPECT_FALSE(rig.session->link().approved);
  rig.session->checkApproval();
  EXPECT_EQ(rig.gate(), "waiting");

  const std::string device = *rig.store.get(kDeviceKey);
  rig.standin.control("approval", {{"deviceId", device}, {"approval", "approved"}});
  rig.session->checkApproval();
  EXPECT_EQ(rig.gate(), "choose");
  EXPECT_TRUE(rig.session->link().approved);

  rig.standin.control("approval", {{"deviceId", device}, {"approval", "rejected"}});
  // The rejection both throws to the caller and ends the session, with the same code in endedBy.
  EXPECT_EQ(codeOf([&] { rig.session->checkApproval(); }), "device_rejected");
  EXPECT_EQ(rig.session->snapshot()["endedBy"], "device_rejected");
  EXPECT_EQ(rig.gate(), "signIn");
}

TEST(AccountSession, SignOutRevokesAndDeletionEndsTheAccount) {
  Rig rig;
  ASSERT_EQ(rig.signIn("e@shop.test"), json({{"ok", true}}));
  // Read before signOut, which removes the record; the token is tried again at the end of the
  // test.
  const std::string refresh = json::parse(*rig.store.get(kSessionKey))["tokens"]["refreshToken"];
  rig.session->signOut();
  EXPECT_EQ(rig.standin.count("POST /session/revoke"), 1);
  EXPECT_EQ(rig.gate(), "signIn");
  // Leaving by choice sets no reason, unlike the endings the server causes.
  EXPECT_EQ(rig.session->snapshot()["endedBy"], nullptr);
  EXPECT_FALSE(rig.store.get(kSessionKey).has_value());
  EXPECT_TRUE(rig.store.get(kDeviceKey).has_value());
  EXPECT_EQ(rig.standin.control("state")["sessions"][0]["revoked"], true);
  // Signing out again, or while the server is away, still ends locally.
  rig.session->signOut();
  // Still 1: with no session left there is nothing to revoke, so no further request went out.
  EXPECT_EQ(rig.standin.count("POST /session/revoke"), 1);

  ASSERT_EQ(rig.signIn("e@shop.test"), json({{"ok", true}}));
  // The shop is made so that the deletion has one to take along; the list of shops is empty
  // afterwards.
  rig.session->createShop("Mine");
  rig.session->deleteAccount();
  EXPECT_EQ(rig.gate(), "signIn");
  EXPECT_EQ(rig.standin.control("state")["accounts"][0]["deleted"], true);
  EXPECT_TRUE(rig.standin.control("state")["shops"].empty());
  // The revoked session's refresh token no longer renews anything.
  const json again = {{"refreshToken", refresh}, {"deviceId", *rig.store.get(kDeviceKey)}};
  // Sent through the API client directly with an empty access token, past the session, which no
  // longer holds this refresh token.
  EXPECT_EQ(codeOf([&] { rig.api.request("POST", "/session/refresh", &again, ""); }),
            "session_revoked");
}

TEST(AccountSession, TheOnlineAccountAnswersUnauthorizedWhenSignedOutAndUnavailableUnconnected) {
  Rig rig;
  OnlineAccount online;
  // Before connect the answer is host.unavailable, which a caller can tell from unauthorized, the
  // answer once it is connected but signed out.
  EXPECT_EQ(codeOf([&] { online.call("POST", "/sync/push", nullptr); }), "host.unavailable");
  AccountSession* s = rig.session.get();
  // online is declared after rig and so is destroyed first; the raw pointer in these functions
  // stays valid for as long as online exists.
  online.connect({[s](const std::string& m, const std::string& p, const json* b) {
                    return s->authorized(m, p, b);
                  },
                  [s] { return s->accessToken(); }, [s] { return s->link(); },
                  rig.standin.origin()});
  for (const char* path : {"/sync/push", "/sync/pull", "/counts", "/team", "/pictures/upload"})
    EXPECT_EQ(codeOf([&] { online.call("POST", path, nullptr); }), "unauthorized") << path;
  EXPECT_EQ(codeOf([&] { online.accessToken(); }), "unauthorized");
  EXPECT_FALSE(online.link().approved);
  // No request was counted, so the refusals above came from the session itself, without asking the
  // server.
  EXPECT_EQ(rig.standin.control("state")["counts"].size(), 0u);

  ASSERT_EQ(rig.signIn("f@shop.test"), json({{"ok", true}}));
  EXPECT_FALSE(online.accessToken().empty());
  EXPECT_TRUE(online.link().approved);
}

TEST(AccountTeam, AcceptsWithANormalisedCodeAndKeepsTheStaffMembership) {
  // inviteCode keeps plain letters and digits in capitals, takes the first eight and sets a dash
  // after four. ab12-cd34-ef has ten and loses its ef; ab12cd3 has seven and gives an empty text;
  // in the last one the ä falls away and b12cd34x makes up the eight.
  EXPECT_EQ(inviteCode("ab12 cd34"), "AB12-CD34");
  EXPECT_EQ(inviteCode("ab12-cd34-ef"), "AB12-CD34");
  EXPECT_EQ(inviteCode("ab12cd3"), "");
  EXPECT_EQ(inviteCode("äb12cd34x"), "B12C-D34X");

  Rig rig;
  ASSERT_EQ(rig.signIn("cashier@shop.test"), json({{"ok", true}}));
  EXPECT_EQ(teamAccept(*rig.session, "ab12cd3"), json({{"ok", false}, {"code", "invite_invalid"}}));
  // The short code was refused as invite_invalid before a request was made.
  EXPECT_EQ(rig.standin.count("POST /team/accept"), 0);

  rig.standin.control(
      "next", {{"answer", {{"status", 410}, {"body", {{"error", {{"code", "invite_expired"}}}}}}},
               {"path", "/team/accept"}});
  EXPECT_EQ(teamAccept(*rig.session, "ab12 cd34"),
            json({{"ok", false}, {"code", "invite_expired"}}));

  const json shop = {{"id", "shop-1"},         {"name", "Lanka Mart"},
                     {"role", "staff"},        {"memberId", "m-7"},
                     {"staffRole", "cashier"}, {"permissions", {"sales.create", "bogus"}}};
  rig.standin.control("next", {{"answer", {{"status", 200}, {"body", {{"shop", shop}}}}},
                               {"path", "/team/accept"}});
  const json accepted = teamAccept(*rig.session, "ab12 cd34");
  ASSERT_EQ(accepted["ok"], true) << accepted;
  EXPECT_EQ(accepted["shop"]["permissions"], json::array({"sales.create"}));
  // The renewal brought no membership (the stand-in does not know this shop): the accepted one
  // is kept.
  EXPECT_EQ(rig.refreshes(), 1);
  EXPECT_EQ(rig.gate(), "app");
  EXPECT_EQ(rig.session->staffFacts(), json({{"ownPc", true},
                                             {"email", "cashier@shop.test"},
                                             {"memberId", "m-7"},
                                             {"ownerAccount", false}}));
  const AccountLink link = rig.session->link();
  EXPECT_TRUE(link.staff);
  EXPECT_EQ(link.memberId, "m-7");

  // An owner's membership from accept is refused.
  rig.standin.control(
      "next",
      {{"answer", {{"status", 200}, {"body", {{"shop", {{"id", "s"}, {"role", "owner"}}}}}}},
       {"path", "/team/accept"}});
  EXPECT_EQ(teamAccept(*rig.session, "ab12cd34"), json({{"ok", false}, {"code", "server"}}));
}

TEST(AccountTeam, ATeamAnswerThatBreaksTheRulesFailsServer) {
  Rig rig;
  ASSERT_EQ(rig.signIn("owner2@shop.test"), json({{"ok", true}}));
  rig.session->createShop("S");
  const json member = {{"id", "m1"},
                       {"name", "Kamal"},
                       {"email", nullptr},
                       {"role", "manager"},
                       {"permissions", json::array({"reports.view"})},
                       {"status", "active"},
                       {"linked", true}};
  // The invite has an unknown role and no expiry. Such gaps are filled, with cashier and 0, while
  // a member with an empty name makes the whole list fail.
  const json invite = {{"id", "i1"}, {"name", "Sunil"}, {"email", "s@x.test"}, {"role", "boss"}};
  json body = {{"members", json::array({member})}, {"invites", json::array({invite})}};
  rig.standin.control("next", {{"answer", {{"status", 200}, {"body", body}}}, {"path", "/team"}});
  const json team = teamList(*rig.session);
  EXPECT_EQ(team["members"][0], member);
  EXPECT_EQ(team["invites"][0]["role"], "cashier");
  EXPECT_EQ(team["invites"][0]["expiresAt"], 0);
  json broken = member;
  broken["name"] = "";
  body = {{"members", json::array({broken})}};
  rig.standin.control("next", {{"answer", {{"status", 200}, {"body", body}}}, {"path", "/team"}});
  EXPECT_EQ(codeOf([&] { teamList(*rig.session); }), "server");
}

TEST(AccountTeam, OwnerCallsReachTheirPathsAndAShownInviteNeedsItsCode) {
  Rig rig;
  ASSERT_EQ(rig.signIn("owner3@shop.test"), json({{"ok", true}}));
  rig.session->createShop("T");
  // The slash in the id is there for the paths: sent as it is, it would split the id into two
  // segments, so it has to travel as %2F.
  const json invite = {{"id", "inv/1"},
                       {"name", "Sunil"},
                       {"email", nullptr},
                       {"role", "cashier"},
                       {"expiresAt", 1700000000000},
                       {"sentAt", nullptr}};
  // Prepares the next answer for one method and path. The team calls are then checked by what they
  // return and, at the end, by the request counts.
  const auto next = [&](const std::string& method, const std::string& path, json body) {
    rig.standin.control(
        "next",
        {{"method", method}, {"path", path}, {"answer", {{"status", 200}, {"body", body}}}});
  };
  const json show = {{"name", "Sunil"},
                     {"role", "cashier"},
                     {"permissions", json::array()},
                     {"email", nullptr},
                     {"deliver", "show"}};
  next("POST", "/team/invites", {{"invite", invite}, {"code", "AB12CD34"}});
  EXPECT_EQ(teamInvite(*rig.session, show), json({{"invite", invite}, {"code", "AB12CD34"}}));
  next("POST", "/team/invites", {{"invite", invite}, {"code", nullptr}});
  // With deliver set to show, the code is what the owner has to pass on, so an answer with a null
  // code counts as broken.
  EXPECT_EQ(codeOf([&] { teamInvite(*rig.session, show); }), "server");

  // Ids travel percent-encoded in the path.
  next("POST", "/team/invites/inv%2F1/resend", {{"invite", invite}});
  EXPECT_EQ(teamResend(*rig.session, "inv/1")["invite"]["id"], "inv/1");
  next("DELETE", "/team/invites/inv%2F1", json::object());
  teamRevoke(*rig.session, "inv/1");
  const json member = {{"id", "m1"},
                       {"name", "Kamal"},
                       {"email", "k@x.test"},
                       {"role", "manager"},
                       {"permissions", json::array()},
                       {"status", "suspended"},
                       {"linked", true}};
  next("PATCH", "/team/members/m1", {{"member", member}});
  EXPECT_EQ(teamUpdateMember(*rig.session, "m1", {{"status", "suspended"}})["member"], member);
  next("DELETE", "/team/members/m1", json::object());
  teamRemoveMember(*rig.session, "m1");
  const json counts = rig.standin.control("state")["counts"];
  // The count is 2 because the invite answered without a code was also sent; it was refused when
  // its answer was read.
  EXPECT_EQ(counts["POST /team/invites"], 2);
  EXPECT_EQ(counts["POST /team/invites/inv%2F1/resend"], 1);
  EXPECT_EQ(counts["DELETE /team/invites/inv%2F1"], 1);
  EXPECT_EQ(counts["PATCH /team/members/m1"], 1);
  EXPECT_EQ(counts["DELETE /team/members/m1"], 1);
}

TEST(AccountTeam, AnOwnerPinQueuedBeforeSignInIsSentOnceAndAFailedSendKeepsIt) {
  Rig rig;
  // Written straight to the store, as if queued before there was a session; flushOwnerPin takes it
  // from the records, which read the same store.
  rig.store.set(kOwnerPinKey, "4821");
  rig.session->preload();
  EXPECT_FALSE(flushOwnerPin(*rig.session, rig.records));  // signed out
  ASSERT_EQ(rig.signIn("pin@shop.test"), json({{"ok", true}}));
  EXPECT_FALSE(flushOwnerPin(*rig.session, rig.records));  // no shop: not an owner
  EXPECT_EQ(rig.standin.count("PUT /shop/pin"), 0);
  rig.session->createShop("Pins");

  rig.standin.control("next", {{"answer", "busy"}, {"path", "/shop/pin"}});
  // The busy answer makes the send fail, and the record must stay for a later try.
  EXPECT_FALSE(flushOwnerPin(*rig.session, rig.records));
  EXPECT_EQ(rig.store.get(kOwnerPinKey), "4821");

  rig.standin.control(
      "next", {{"answer", {{"status", 200}, {"body", json::object()}}}, {"path", "/shop/pin"}});
  EXPECT_TRUE(flushOwnerPin(*rig.session, rig.records));
  // The record goes once the server has taken it; the next flush finds nothing and sends nothing.
  EXPECT_FALSE(rig.store.get(kOwnerPinKey).has_value());
  EXPECT_FALSE(flushOwnerPin(*rig.session, rig.records));
  // The failed send and the successful one; the three flushes that had no session, no shop or no
  // PIN made no request.
  EXPECT_EQ(rig.standin.count("PUT /shop/pin"), 2);
}

}  // namespace
}  // namespace vorn::host::account
