/*
 * Wires the account feature into the host and implements its page commands. A command reads its
 * arguments on the calling thread, and those that may block then run on the blocking pool against
 * the shared AccountService, most of them answering with a fresh session snapshot or a team or
 * integration result. AccountService owns the session together with the probe, the limits window
 * and the client it uses, and a session change updates OnlineAccount before it is published to the
 * page. install() creates the shared states first, because the callbacks it registers hold
 * references to them.
 */
#include "account/install.hpp"

#include <unistd.h>

#include <cstdlib>

#include "account/account_service.hpp"
#include "account/commands.generated.hpp"
#include "account/http_exchange.hpp"
#include "account/integrations.hpp"
#include "account/sign_in_listener.hpp"
#include "account/team.hpp"
#include "core/consent_listener.hpp"
#include "core/host_setup.hpp"
#include "core/online_account.hpp"
#include "core/picture_kind.hpp"
#include "core/secret_records.hpp"
#include "core/server.hpp"
#include "platform/desktop.hpp"

namespace vorn::host::account {

using nlohmann::json;

namespace {

// The cap applies to the raw bytes. As base64 a full 1048576 bytes become 1398104 characters in
// the data URL.
constexpr std::size_t kPictureMaxBytes = 1024 * 1024;
constexpr const char* kLastUserKey = "vorn.last-user.v1";

#ifdef VORN_TEST_SEAMS
// A variable that is set but empty counts as unset and gives the fallback.
std::string fromEnvironment(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::move(fallback);
}
#endif

std::string hostName() {
  // The buffer starts zeroed and the call is given one byte less than its size, so the text stays
  // terminated even when a long name is cut. A failure gives an empty name.
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

AccountService& service(HostContext& host) { return host.states->state<AccountService>(); }

// Runs `work` on the blocking pool (inline in tests without one); an ApiError's code and any
// other failure's text become the command's failure.
template <class Work>
void blocking(std::shared_ptr<Responder> r, HostContext& host, Work work) {
  // The responder is shared so it outlives the command function, while the host is held by
  // reference and must outlive the queued work. ApiError is caught before std::exception so that
  // its short code reaches the page instead of a text.
  auto run = [r, &host, work = std::move(work)]() mutable {
    try {
      r->json(work(service(host)));
    } catch (const ApiError& e) {
      r->fail(e.code());
    } catch (const std::exception& e) {
      r->fail(failureText(e));
    }
  };
  if (host.spawnBlocking) {
    host.spawnBlocking(std::move(run));
  } else {
    run();
  }
}

}  // namespace

AccountAddresses accountAddresses() {
  AccountAddresses a;
  a.apiOrigin = trimOrigin(VORN_API_ORIGIN);
  a.authUrl = "https://accounts.google.com/o/oauth2/v2/auth";
  a.probeUrl = VORN_SITE_URL;
  a.googleClientId = VORN_GOOGLE_CLIENT_ID;
  // Empty means no extra picture origin: pictureAllowed then accepts the sign-in provider's hosts
  // only.
  a.pictureOrigin = "";
#ifdef VORN_TEST_SEAMS
  a.apiOrigin = trimOrigin(fromEnvironment("VORN_TEST_API_ORIGIN", a.apiOrigin));
  a.authUrl = fromEnvironment("VORN_TEST_AUTH_URL", a.authUrl);
  a.probeUrl = fromEnvironment("VORN_TEST_PROBE_URL", a.probeUrl);
  a.pictureOrigin = trimOrigin(fromEnvironment("VORN_TEST_PICTURE_ORIGIN", ""));
#endif
  return a;
}

// Decides from the address alone, before anything is sent. The length and scheme checks come first
// and hold for both accepted sources, the configured picture origin and the provider's domain.
bool pictureAllowed(const std::string& url, const AccountAddresses& addresses) {
  if (url.size() > 1000 || !speakableUrl(url)) return false;
  if (!addresses.pictureOrigin.empty() && url.rfind(addresses.pictureOrigin + "/", 0) == 0)
    return true;
  // The sign-in provider's pictures.
  const std::string prefix = "https://";
  if (url.rfind(prefix, 0) != 0) return false;
  const std::size_t end = url.find_first_of("/?#:", prefix.size());
  const std::string host =
      url.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size());
  const std::string domain = ".googleusercontent.com";
  // The leading dot in the domain and the strict size comparison require a subdomain: neither
  // "googleusercontent.com" nor "xgoogleusercontent.com" passes.
  return host.size() > domain.size() &&
         host.compare(host.size() - domain.size(), domain.size(), domain) == 0;
}

// Gives the picture as a data URL, or nothing when the address is refused, the request fails, the
// body is over the cap or the bytes are no known picture. Since exchange() follows no redirect, a
// 302 fails the status check and cannot lead to an address that was not checked. The MIME type
// comes from the bytes, not from the server's Content-Type.
std::optional<std::string> fetchPicture(const std::string& url, const AccountAddresses& addresses) {
  if (!pictureAllowed(url, addresses)) return std::nullopt;
  HttpRequest get;
  get.url = url;
  get.timeout = std::chrono::milliseconds(15000);
  get.maxBytes = kPictureMaxBytes;
  const HttpAnswer answer = exchange(get);
  if (!answer.answered || answer.tooLarge || answer.status != 200) return std::nullopt;
  const std::optional<PictureKind> kind = sniffPicture(answer.body);
  if (!kind) return std::nullopt;
  return "data:" + kind->mime + ";base64," + [&] {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string& b = answer.body;
    std::string out;
    std::size_t i = 0;
    // Three bytes form one 24-bit number that is cut into four 6-bit indexes: "Man" is 0x4D616E,
    // giving 19, 22, 5 and 46, so "TWFu". Comparing i + 2 with the size avoids a subtraction that
    // would wrap on an empty body.
    for (; i + 2 < b.size(); i += 3) {
      const std::uint32_t v = (static_cast<unsigned char>(b[i]) << 16) |
                              (static_cast<unsigned char>(b[i + 1]) << 8) |
                              static_cast<unsigned char>(b[i + 2]);
      out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    // One or two bytes may be left over. The missing low bytes count as zero and '=' fills the
    // group to four characters: "M" gives "TQ==" and "Ma" gives "TWE=". A length divisible by
    // three enters neither branch.
    if (i + 1 == b.size()) {
      const std::uint32_t v = static_cast<unsigned char>(b[i]) << 16;
      out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == b.size()) {
      const std::uint32_t v =
          (static_cast<unsigned char>(b[i]) << 16) | (static_cast<unsigned char>(b[i + 1]) << 8);
      out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
  }();
}

// The probe and the client are built from the addresses member, since the parameter has been moved
// from by then. The client and the session keep pointers to members of this object, so the service
// must stay at one address for its whole life.
AccountService::AccountService(AccountAddresses a, SessionDeps deps, OnlineAccount* online)
    : addresses(std::move(a)),
      probe(addresses.probeUrl),
      api(ApiClient::Options{addresses.apiOrigin, &probe, &limits, nullptr, kRequestTimeout}) {
  deps.api = &api;
  deps.limits = &limits;
  deps.authUrl = addresses.authUrl;
  deps.googleClientId = addresses.googleClientId;
  // The link goes to OnlineAccount first, so the other online features are told of it before the
  // page is. The callback uses session, which is set only once AccountSession's constructor has
  // returned, so it must not run during that construction.
  deps.changed = [this, online] {
    if (online) online->linkChanged(session->link());
    publish();
  };
  session = std::make_unique<AccountSession>(std::move(deps));
}

// Cancelling comes before joining, or closing would wait for a person to finish in the browser.
// The lock is held throughout, so runSignIn() cannot add a thread meanwhile, and a job must not
// call runSignIn() itself or the join would never end.
AccountService::~AccountService() {
  std::lock_guard g(signInLock_);
  session->cancelSignIn();
  for (std::thread& t : signIns_)
    if (t.joinable()) t.join();
}

void AccountService::runSignIn(std::function<void()> job) {
  // The sign-in cancels one still running itself; each ends within the client's time-out
  // once cancelled.
  std::lock_guard g(signInLock_);
  // Threads stay in the list after their job ends and are joined in the destructor.
  signIns_.emplace_back(std::move(job));
}

void AccountService::setPublisher(std::function<void(const json&)> publish) {
  std::lock_guard g(lock_);
  publish_ = std::move(publish);
}

// The callback is copied under the lock and called outside it, so a slow publisher does not hold
// up setPublisher(), and one that calls back into it does not deadlock. Before a publisher is set,
// changes are dropped here; the page can still ask for the snapshot by command.
void AccountService::publish() {
  std::function<void(const json&)> publish;
  {
    std::lock_guard g(lock_);
    publish = publish_;
  }
  if (publish) publish(session->snapshot());
}

// --- commands

void oauthListenCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const std::string token = oauthListenArgs(call).stateToken;
  auto& listener = host.states->state<OauthListenerState>();
  try {
    // The redirect's query is handed back to the listener under the same token, for whoever waits
    // on that token.
    r->json(listener.listen(token, [&listener, token](const std::string& query) {
      listener.deliverToWaiting(token, query);
    }));
  } catch (const std::exception& e) {
    r->fail(failureText(e));
  }
}

void accountStateCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [](AccountService& s) {
    // The kept session is loaded first, so that the snapshot does not describe an account not yet
    // read.
    s.session->preload();
    return s.session->snapshot();
  });
}

void accountRefreshCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const bool force = accountRefreshArgs(call).force;
  blocking(r, host, [force](AccountService& s) {
    s.session->refresh(force);
    return s.session->snapshot();
  });
}

// Does not use blocking(): without a pool the job gets its own thread instead of running inline,
// where the wait for the browser would hold up the caller. An exception becomes an ordinary answer
// with ok false and the code "failed", not a command failure.
void accountSignInCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const bool consent = accountSignInArgs(call).marketingConsent;
  AccountService& s = service(host);
  auto job = [r, &s, consent] {
    try {
      r->json(s.session->signIn(consent));
    } catch (const std::exception&) {
      r->json(json{{"ok", false}, {"code", "failed"}});
    }
  };
  // On the blocking pool, which the server drains before the bridge goes: a sign-in may hold
  // one of its threads while it waits for the browser (a newer sign-in ends it at once).
  if (host.spawnBlocking) {
    host.spawnBlocking(std::move(job));
  } else {
    s.runSignIn(std::move(job));
  }
}

void accountSignInCancelCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  // Runs on the calling thread, so cancelling needs no free pool thread while the sign-in it ends
  // may be holding one.
  service(host).session->cancelSignIn();
  r->json(nullptr);
}

void accountCheckApprovalCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [](AccountService& s) {
    s.session->checkApproval();
    return s.session->snapshot();
  });
}

void accountSignOutCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [](AccountService& s) {
    s.session->signOut();
    return s.session->snapshot();
  });
}

void accountDeleteCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [](AccountService& s) {
    s.session->deleteAccount();
    return s.session->snapshot();
  });
}

void accountCreateShopCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const std::string name = accountCreateShopArgs(call).name;
  blocking(r, host, [name](AccountService& s) {
    s.session->createShop(name);
    return s.session->snapshot();
  });
}

// No picture is not an error: an account without a picture address and a failed or refused fetch
// both answer null, and the page sees no difference.
void accountPictureCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [](AccountService& s) -> json {
    const std::string url = s.session->pictureUrl();
    if (url.empty()) return nullptr;
    const auto picture = fetchPicture(url, s.addresses);
    return picture ? json(*picture) : json();
  });
}

void teamListCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [](AccountService& s) { return teamList(*s.session); });
}

void teamInviteCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const auto a = teamInviteArgs(call);
  // A missing email is sent as an explicit null, so the body has the same five keys each time.
  json body = {{"name", a.name},
               {"role", a.role},
               {"permissions", a.permissions},
               {"email", a.email ? json(*a.email) : json()},
               {"deliver", a.deliver}};
  blocking(r, host, [body](AccountService& s) { return teamInvite(*s.session, body); });
}

void teamResendCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const std::string id = teamResendArgs(call).id;
  blocking(r, host, [id](AccountService& s) { return teamResend(*s.session, id); });
}

void teamRevokeCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const std::string id = teamRevokeArgs(call).id;
  blocking(r, host, [id](AccountService& s) {
    teamRevoke(*s.session, id);
    return json();
  });
}

void teamUpdateMemberCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const auto a = teamUpdateMemberArgs(call);
  // Only the fields given are put in the change, so one left out stays absent and is not sent as
  // null. With just a role the object is {"role": ...}; with nothing given it is still an object,
  // an empty one.
  json change = json::object();
  if (a.name) change["name"] = *a.name;
  if (a.role) change["role"] = *a.role;
  if (a.permissions) change["permissions"] = *a.permissions;
  if (a.status) change["status"] = *a.status;
  blocking(r, host, [id = a.id, change](AccountService& s) {
    return teamUpdateMember(*s.session, id, change);
  });
}

void teamRemoveMemberCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const std::string id = teamRemoveMemberArgs(call).id;
  blocking(r, host, [id](AccountService& s) {
    teamRemoveMember(*s.session, id);
    return json();
  });
}

void teamAcceptCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const std::string code = teamAcceptArgs(call).code;
  blocking(r, host, [code](AccountService& s) { return teamAccept(*s.session, code); });
}

void integrationsListCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  blocking(r, host, [](AccountService& s) { return integrationsList(*s.session); });
}

void integrationSaveCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  auto a = integrationSaveArgs(call);
  blocking(r, host, [id = std::move(a.id), values = std::move(a.values)](AccountService& s) {
    integrationSave(*s.session, id, values);
    return json();
  });
}

void integrationVerifyCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const std::string id = integrationVerifyArgs(call).id;
  blocking(r, host, [id](AccountService& s) { return integrationVerify(*s.session, id); });
}

void integrationRemoveCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  const std::string id = integrationRemoveArgs(call).id;
  blocking(r, host, [id](AccountService& s) {
    integrationRemove(*s.session, id);
    return json();
  });
}

void ownerPinFlushCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  // Fetched before the work is queued; the records belong to the host's states, so the pointer
  // outlives this function.
  SecretRecords* records = &host.states->state<SecretRecords>();
  blocking(r, host,
           [records](AccountService& s) { return json(flushOwnerPin(*s.session, *records)); });
}

// The order matters: the listener, the records and OnlineAccount must exist before AccountService,
// whose dependencies point to them, and the session must exist before the callbacks that capture
// its raw pointer. That pointer stays good as long as the managed service does.
void install(HostSetup& setup) {
  OauthListenerState& listener = setup.states().manage<OauthListenerState>();
  SecretRecords& records = setup.states().manage<SecretRecords>();
  OnlineAccount& online = setup.states().manage<OnlineAccount>();
  // Other features' consents in the browser (the cloud drive's) end at the same listener; the
  // redirect's query goes to them only.
  setup.states().manage<ConsentListener>().connect(
      [&listener](const std::string& token, ConsentListener::Delivery deliver) {
        return listener.listen(token, std::move(deliver));
      });
  // The session needs its browser opener now, but the desktop supplies one only later. Both sides
  // share this slot, which starts empty, and the mutex guards it because sign-ins read it from
  // other threads.
  auto opener = std::make_shared<std::function<void(const std::string&)>>();
  auto openerLock = std::make_shared<std::mutex>();

  SessionDeps deps;
  deps.records = &records;
  deps.appVersion = setup.config().identity.version;
  deps.listen = [&listener](const std::string& token,
                            std::function<void(const std::string&)> deliver) {
    return listener.listen(token, std::move(deliver));
  };
  deps.openBrowser = [opener, openerLock](const std::string& url) {
    // Copied under the lock and called after it is released, so opening a link does not block the
    // desktop hook. A sign-in started before the desktop is ready gets the exception instead of
    // calling an empty function.
    std::function<void(const std::string&)> open;
    {
      std::lock_guard g(*openerLock);
      open = *opener;
    }
    if (!open) throw std::runtime_error("no browser");
    open(url);
  };
  deps.deviceName = hostName;
  AccountService& s =
      setup.states().manage<AccountService>(accountAddresses(), std::move(deps), &online);

  AccountSession* session = s.session.get();
  online.connect(OnlineAccount::Filler{
      [session](const std::string& method, const std::string& path, const json* body) {
        return session->authorized(method, path, body);
      },
      [session] { return session->accessToken(); },
      [session] {
        // The kept session is read on first need, whoever asks first.
        session->preload();
        return session->link();
      },
      s.addresses.apiOrigin});

  setup.addCommands(commands());
  // A sign-in waiting for the browser holds a thread of the blocking pool, which closing waits
  // for: closing ends the wait (and the listener) at once.
  setup.onStopping([session, &listener] {
    session->cancelSignIn();
    listener.stop();
  });
  // The staff session starts from the account's facts and this PC's last user.
  setup.serveHostPaths([session, &records](data::HostCalls& calls, HostContext&) {
    std::vector<data::HostCalls::Serving> served;
    served.push_back(
        calls.serve("staff.startFacts", [session, &records](json, data::HostReply reply) {
          session->preload();
          json facts = session->staffFacts();
          // Set to null up front, so the key is there even when no user is recorded, the record
          // cannot be read or the lookup is skipped.
          facts["lastUserId"] = nullptr;
          // The last user is looked up unless ownPc is exactly true; a missing or null value also
          // leads to the lookup.
          if (facts["ownPc"] != true) {
            try {
              if (auto last = records.get(kLastUserKey)) facts["lastUserId"] = *last;
            } catch (const std::exception&) {
              // An unreadable last user is no last user.
            }
          }
          reply.resolve(facts);
        }));
    return served;
  });
  // Completes what had to wait for the desktop: the link opener, the window focus after a sign-in
  // and the page's change events. The desktop and the server are each optional, and without a
  // server no publisher is set.
  setup.onDesktop([&listener, &s, opener, openerLock](const DesktopServices& services) {
    {
      std::lock_guard g(*openerLock);
      *opener = services.openLink;
    }
    if (services.desktop) {
      platform::Desktop* desktop = services.desktop;
      listener.setFocusMain([desktop] { desktop->post([desktop] { desktop->focus("main"); }); });
    }
    if (LoopbackServer* server = services.server)
      s.setPublisher(
          [server](const json& snapshot) { server->emit("account-changed", snapshot, "main"); });
  });
}

}  // namespace vorn::host::account
