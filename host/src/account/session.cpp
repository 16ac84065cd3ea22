/*
 * Keeps one signed-in account in memory under lock_ and mirrors it to the secret records.
 * preload() fills the state from the records, and signIn() or a renewal replaces it through
 * commitAnswer(), which checks the server's answer before it touches anything. Calls go through
 * call(), which renews the token when needed and passes error codes to failureRule(), where some
 * codes end the session. generation_ lets a slow renewal notice that its session was replaced or
 * ended while the request ran. signInLock_ guards the wait for the browser's answer separately, so
 * lock_ stays free while a sign-in waits for the user.
 */
#include "account/session.hpp"

#include <openssl/sha.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <thread>

#include "core/clock.hpp"

namespace vorn::host::account {

using nlohmann::json;

namespace {

// The staff permission names the pages know, in catalogue order.
constexpr std::array<std::string_view, 16> kPermissionNames = {
    "sales.create",     "sales.edit",      "sales.void",         "payments.record",
    "purchases.manage", "expenses.manage", "clients.manage",     "products.manage",
    "inventory.manage", "reports.view",    "commission.viewAll", "commission.manage",
    "settings.manage",  "staff.manage",    "partners.manage",    "payroll.manage"};

// Codes on which failureRule() drops the kept session. "unauthorized" is among them, so call()
// first tries a renewal and one repeat before it lets that code through.
const std::array<const char*, 5> kEndingCodes = {
    "session_revoked", "account_deleted", "unauthorized", "account_banned", "device_rejected"};

std::string randomBytes(std::size_t n) {
  std::string bytes(n, '\0');
  randombytes_buf(bytes.data(), n);
  return bytes;
}

// A random (version 4) UUID. The two masks set the fixed bits: byte 6 gets 4 as its high half
// (0xAB becomes 0x4B), and byte 8 gets its top bits set to 10 (0xC7 becomes 0x87).
std::string uuid() {
  std::string b = randomBytes(16);
  b[6] = static_cast<char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3F) | 0x80);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 16; ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, which gives groups of 8, 4, 4, 4 and 12 hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[(static_cast<unsigned char>(b[i]) >> 4) & 0xF]);
    out.push_back(hex[static_cast<unsigned char>(b[i]) & 0xF]);
  }
  return out;
}

bool nonEmptyText(const json& v) { return v.is_string() && !v.get<std::string>().empty(); }

std::string trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(first, last - first + 1);
}

// At most n characters (UTF-8 sequences kept whole).
std::string firstChars(const std::string& s, std::size_t n) {
  std::size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte tells the length of its sequence: below 0x80 one byte, 110xxxxx two, 1110xxxx
    // three, otherwise four.
    i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    ++count;
  }
  // A sequence cut off at the end of the text can push i past the size, hence the min.
  return s.substr(0, std::min(i, s.size()));
}

// Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) are skipped, so the two bytes
// C3 A9 count as one.
std::size_t charCount(const std::string& s) {
  std::size_t count = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string pictureOf(const json& account) {
  auto it = account.find("picture");
  if (it == account.end() || !it->is_string()) return "";
  const std::string url = it->get<std::string>();
  if (url.size() > 1000 || url.rfind("https://", 0) != 0) {
#ifdef VORN_TEST_SEAMS
    // Test builds also accept a picture from a server on the loopback address.
    if (url.size() <= 1000 && url.rfind("http://127.0.0.1:", 0) == 0) return url;
#endif
    return "";
  }
  return url;
}

// Id and e-mail are required, while name and picture fall back to null. It serves both server
// answers and the stored record, so preload() must catch the ApiError it throws for a damaged
// record.
json readAccount(const json& account) {
  if (!account.is_object() || !nonEmptyText(account.value("id", json())) ||
      !nonEmptyText(account.value("email", json())))
    throw ApiError("server");
  const json name = account.value("name", json());
  const std::string picture = pictureOf(account);
  return {{"id", account["id"]},
          {"email", account["email"]},
          {"name", name.is_string() ? name : json()},
          {"picture", picture.empty() ? json() : json(picture)}};
}

// The decoded value of the first parameter with this name, or "" when there is none, so a missing
// and an empty parameter look alike. "+" becomes a space and "%2F" becomes "/"; a "%" without two
// hex digits after it is kept as it is.
std::string queryValue(const std::string& query, const std::string& name) {
  std::size_t from = 0;
  while (from <= query.size()) {
    const std::size_t amp = query.find('&', from);
    const std::string part =
        query.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
    // Matching at the start of the part, with the "=", keeps "code" from matching "xcode=1" or
    // "codex=1".
    if (part.rfind(name + "=", 0) == 0) {
      std::string raw = part.substr(name.size() + 1), out;
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
          out.push_back(' ');
        } else if (raw[i] == '%' && i + 2 < raw.size() &&
                   std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
          out.push_back(static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
          i += 2;
        } else {
          out.push_back(raw[i]);
        }
      }
      return out;
    }
    if (amp == std::string::npos) break;
    from = amp + 1;
  }
  return "";
}

// Tells a parameter that is present but empty from one that is missing, which queryValue() cannot
// do. The "&" put in front lets the first parameter match like the later ones.
bool hasParam(const std::string& query, const std::string& name) {
  return ("&" + query).find("&" + name + "=") != std::string::npos;
}

}  // namespace

// Three bytes make four symbols; one byte left over makes two and two left over make three, with
// no "=" added. So the 32 bytes of a SHA-256 digest give 10 * 4 + 3 = 43 characters.
std::string base64url(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to unsigned char matter: a negative char would be sign-extended and spill ones
    // into the higher bits.
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {table[v >> 18], table[(v >> 12) & 63]};
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63]};
  }
  return out;
}

std::string percentEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Reading the bytes as unsigned keeps isalnum defined above 0x7F and the hex index within 0 to
  // 15. "/" (0x2F) comes out as %2F.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  return out;
}

std::string codeChallenge(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(std::string(reinterpret_cast<char*>(digest), sizeof digest));
}

std::string signInDeviceName(const std::string& name) {
  // Trimmed before it is cut, so leading blanks do not use up the 60 characters.
  const std::string trimmed = firstChars(trim(name), 60);
  return trimmed.empty() ? "Windows PC" : trimmed;
}

json readMembership(const json& shop) {
  // No shop is a valid answer and stays null; snapshot() shows it as the "choose" gate.
  if (shop.is_null()) return nullptr;
  if (!shop.is_object()) throw ApiError("server");
  const json id = shop.value("id", json());
  if (!nonEmptyText(id) || id.get<std::string>().size() > 100) throw ApiError("server");
  json out = {{"id", id}};
  const json name = shop.value("name", json());
  // Cut to 200 characters and then trimmed, so a blank left at the cut goes too. A name of blanks
  // becomes null instead of failing the membership.
  const std::string kept = name.is_string() ? trim(firstChars(name.get<std::string>(), 200)) : "";
  out["name"] = kept.empty() ? json() : json(kept);
  const json type = shop.value("type", json());
  // A type longer than 40 characters is dropped to null, unlike a bad id or role, which fails the
  // whole membership.
  out["type"] = type.is_string() && charCount(type.get<std::string>()) <= 40 ? type : json();
  const json role = shop.value("role", json());
  // An owner's membership ends here, without memberId, staffRole or permissions, so readers must
  // check the role before they use those keys.
  if (role == "owner") {
    out["role"] = "owner";
    return out;
  }
  if (role != "staff") throw ApiError("server");
  const json memberId = shop.value("memberId", json());
  const json staffRole = shop.value("staffRole", json());
  if (!nonEmptyText(memberId) || memberId.get<std::string>().size() > 100) throw ApiError("server");
  if (staffRole != "manager" && staffRole != "cashier" && staffRole != "accountant")
    throw ApiError("server");
  const json permissions = shop.value("permissions", json::array());
  if (!permissions.is_array()) throw ApiError("server");
  json kept_permissions = json::array();
  // Walking the catalogue rather than the answer drops unknown names and duplicates and fixes the
  // order: ["staff.manage", "x", "sales.create", "sales.create"] becomes ["sales.create",
  // "staff.manage"].
  for (std::string_view name : kPermissionNames) {
    if (std::find(permissions.begin(), permissions.end(), json(name)) != permissions.end())
      kept_permissions.push_back(name);
  }
  out["role"] = "staff";
  out["memberId"] = memberId;
  out["staffRole"] = staffRole;
  out["permissions"] = kept_permissions;
  return out;
}

AccountSession::AccountSession(SessionDeps deps) : deps_(std::move(deps)) {
  if (!deps_.nowMs) deps_.nowMs = [] { return static_cast<std::int64_t>(unixMillisNow()); };
}

std::int64_t AccountSession::now() const { return deps_.nowMs(); }

void AccountSession::notify() {
  if (deps_.changed) deps_.changed();
}

// Tries three times with readRetryDelay between the tries, then lets the last failure out. With
// the default delay of 80 ms, a store that keeps failing costs about 160 ms of waiting.
std::optional<std::string> AccountSession::readRecord(const char* key) const {
  for (int attempt = 0;; ++attempt) {
    try {
      return deps_.records->get(key);
    } catch (const std::exception&) {
      if (attempt == 2) throw;
      std::this_thread::sleep_for(deps_.readRetryDelay);
    }
  }
}

void AccountSession::preload() {
  {
    // The records are read without the lock, since that can block and sleep. Two first callers may
    // therefore both read; the second check of loaded_ lets one result in and drops the other.
    std::lock_guard g(lock_);
    if (loaded_) return;
  }
  std::optional<std::string> device, stored;
  // A device id that cannot be read counts as none, and ensureDeviceId() makes a new one at the
  // next sign-in.
  try {
    device = readRecord(kDeviceKey);
  } catch (const std::exception&) {
  }
  try {
    stored = readRecord(kSessionKey);
  } catch (const std::exception&) {
  }
  std::optional<Session> session;
  if (stored) {
    // With exceptions turned off, broken JSON gives a discarded value, which fails the is_object()
    // test below.
    const json s = json::parse(*stored, nullptr, false);
    try {
      if (s.is_object() && s.contains("tokens") && s["tokens"].is_object()) {
        const json& t = s["tokens"];
        Session read;
        read.account = readAccount(s.value("account", json()));
        if (nonEmptyText(t.value("accessToken", json())) &&
            nonEmptyText(t.value("refreshToken", json())) &&
            t.value("accessExpiresAt", json()).is_number()) {
          read.tokens = {t["accessToken"], t["refreshToken"],
                         t["accessExpiresAt"].get<std::int64_t>()};
          read.shop = readMembership(s.value("shop", json()));
          // Assigned last, after account, tokens and shop have passed their checks, so a
          // half-valid record gives no session at all.
          session = std::move(read);
        }
      }
    } catch (const ApiError&) {
      // A damaged record is no session; the next sign-in replaces it.
    }
  }
  {
    std::lock_guard g(lock_);
    if (loaded_) return;
    loaded_ = true;
    if (device && !device->empty()) deviceId_ = device;
    session_ = std::move(session);
    ++generation_;
  }
  notify();
}

std::string AccountSession::ensureDeviceId() {
  {
    std::lock_guard g(lock_);
    if (deviceId_) return *deviceId_;
  }
  std::string id = uuid();
  // Written to the records before it is kept in memory: if the write throws, no id is in use that
  // a restart would forget.
  deps_.records->set(kDeviceKey, id);
  std::lock_guard g(lock_);
  if (!deviceId_) deviceId_ = id;
  return *deviceId_;
}

// The caller must hold lock_. The keys written here must match the ones preload() reads. The
// approval state is not part of the record, so after a restart pending_ starts as false until an
// answer or a "device_pending" code sets it.
void AccountSession::storeLocked() {
  if (!session_) return;
  const json record = {{"account", session_->account},
                       {"tokens",
                        {{"accessToken", session_->tokens.access},
                         {"refreshToken", session_->tokens.refresh},
                         {"accessExpiresAt", session_->tokens.accessExpiresAt}}},
                       {"shop", session_->shop}};
  deps_.records->set(kSessionKey, record.dump());
}

// Everything is parsed and checked before lock_ is taken, so a malformed answer throws and leaves
// the kept session as it was.
void AccountSession::commitAnswer(const json& answer, std::uint64_t generation, bool fromSignIn) {
  if (!answer.is_object()) throw ApiError("server");
  Session next;
  next.account = readAccount(answer.value("account", json()));
  const json s = answer.value("session", json());
  if (!s.is_object() || !nonEmptyText(s.value("accessToken", json())) ||
      !nonEmptyText(s.value("refreshToken", json())) ||
      !s.value("accessTokenExpiresIn", json()).is_number())
    throw ApiError("server");
  const std::int64_t at = now();
  // The server sends a lifetime in seconds, kept here as a moment in milliseconds: received at
  // 1000000 with 3600 gives 4600000.
  next.tokens = {s["accessToken"], s["refreshToken"],
                 at + static_cast<std::int64_t>(s["accessTokenExpiresIn"].get<double>() * 1000)};
  next.shop = readMembership(answer.value("shop", json()));
  {
    std::lock_guard g(lock_);
    // A renewal that lost its session returns here without an error, so callers must look at the
    // session again after renew(). A sign-in skips the test, because it replaces whatever is
    // there.
    if (!fromSignIn && generation != generation_) return;  // ended or replaced meanwhile
    session_ = std::move(next);
    pending_ = answer.value("approval", json()) == "pending";
    if (fromSignIn) endedBy_.reset();
    lastRenewal_ = at;
    ++generation_;
    storeLocked();
  }
  notify();
}

// Must be called without lock_ held. `endedBy` is the code the pages are shown; nullopt means the
// user ended the session.
void AccountSession::endSession(std::optional<std::string> endedBy) {
  {
    std::lock_guard g(lock_);
    session_.reset();
    pending_ = false;
    endedBy_ = std::move(endedBy);
    // Makes a renewal still on its way discard its answer instead of bringing the session back.
    ++generation_;
  }
  try {
    deps_.records->remove(kSessionKey);
  } catch (const std::exception&) {
    // The session is over on this PC all the same; a record left behind is replaced at the
    // next sign-in.
  }
  notify();
}

// Must be called without lock_ held, as it locks and notifies. Codes outside the two cases, such
// as network failures, leave the session alone.
void AccountSession::failureRule(const std::string& code) {
  if (std::find(kEndingCodes.begin(), kEndingCodes.end(), code) != kEndingCodes.end()) {
    bool had;
    {
      std::lock_guard g(lock_);
      had = session_.has_value();
    }
    // One failure can pass here twice, first from renewOnce() and then from call(). The second
    // time the session is gone, so the stored reason is not overwritten.
    if (had) endSession(code);
  } else if (code == "device_pending") {
    {
      std::lock_guard g(lock_);
      pending_ = true;
    }
    notify();
  }
}

void AccountSession::renewOnce() {
  std::string refreshToken, deviceId;
  std::uint64_t generation;
  {
    // The refresh token and the generation are taken under one lock, so commitAnswer() can tell
    // whether the answer still belongs to the session that asked. The request itself runs
    // unlocked.
    std::lock_guard g(lock_);
    if (!session_ || !deviceId_) throw ApiError("unauthorized");
    refreshToken = session_->tokens.refresh;
    deviceId = *deviceId_;
    generation = generation_;
  }
  const json body = {{"refreshToken", refreshToken}, {"deviceId", deviceId}};
  try {
    commitAnswer(deps_.api->request("POST", "/session/refresh", &body, ""), generation, false);
  } catch (const ApiError& e) {
    failureRule(e.code());
    throw;
  }
}

// The first caller becomes the one that renews; those arriving meanwhile wait on its shared future
// and get the same result or exception.
void AccountSession::renew(const std::string& seenAccess) {
  std::shared_future<void> flight;
  std::optional<std::promise<void>> mine;
  {
    std::lock_guard g(lock_);
    // Renewed since the caller looked: its token is already replaced.
    if (!seenAccess.empty() && session_ && session_->tokens.access != seenAccess) return;
    if (renewal_) {
      flight = *renewal_;
    } else {
      mine.emplace();
      flight = mine->get_future().share();
      renewal_ = flight;
    }
  }
  if (mine) {
    try {
      renewOnce();
      mine->set_value();
    } catch (...) {
      // The failure goes into the future instead of being thrown at once, so the waiting callers
      // are released and renewal_ is still cleared below. flight.get() then rethrows it here too.
      mine->set_exception(std::current_exception());
    }
    std::lock_guard g(lock_);
    renewal_.reset();
  }
  flight.get();
}

void AccountSession::refresh(bool force) {
  preload();
  {
    std::lock_guard g(lock_);
    if (!session_ || !deviceId_) return;
    if (deps_.limits && deps_.limits->paused(now())) return;
    // lastRenewal_ starts at 0, so with the system clock the first unforced refresh after a start
    // is let through.
    if (!force && now() - lastRenewal_ < kRenewEveryMs) return;
  }
  try {
    renew("");
  } catch (const std::exception&) {
    // The failure rule has seen it; network failures keep the session.
  }
}

// `requireApproved` is false for calls that must work while this PC still waits for approval:
// asking for the status and deleting the account.
json AccountSession::call(const std::string& method, const std::string& path, const json* body,
                          bool requireApproved) {
  preload();
  const auto current = [&] {
    std::lock_guard g(lock_);
    if (!session_ || (requireApproved && pending_)) throw ApiError("unauthorized");
    return session_->tokens;
  };
  // Refused here without asking the server: nothing for the failure rule.
  Tokens tokens = current();
  try {
    // With a token that expires at 100000 and a clock at 50000, 50000 ms remain, which is under
    // the minute, so it is renewed before use.
    if (tokens.accessExpiresAt - now() < kRenewAheadMs) {
      renew(tokens.access);
      tokens = current();
    }
    try {
      return deps_.api->request(method, path, body, tokens.access);
    } catch (const ApiError& e) {
      // Other codes go straight to the failure rule. This one may just mean a stale token, so it
      // earns one renewal and one repeat; a second refusal reaches the failure rule and ends the
      // session.
      if (e.code() != "unauthorized") throw;
    }
    renew(tokens.access);
    tokens = current();
    return deps_.api->request(method, path, body, tokens.access);
  } catch (const ApiError& e) {
    failureRule(e.code());
    throw;
  }
}

json AccountSession::authorized(const std::string& method, const std::string& path,
                                const json* body) {
  return call(method, path, body, true);
}

// Follows the same one-minute rule as call(), but sends no request with the token itself, so there
// is no repeat on a refusal.
std::string AccountSession::accessToken() {
  preload();
  Tokens tokens;
  {
    std::lock_guard g(lock_);
    if (!session_ || pending_) throw ApiError("unauthorized");
    tokens = session_->tokens;
  }
  if (tokens.accessExpiresAt - now() < kRenewAheadMs) {
    renew(tokens.access);
    std::lock_guard g(lock_);
    // The session may have ended while the renewal ran, so it is checked again before the new
    // token is read.
    if (!session_) throw ApiError("unauthorized");
    return session_->tokens.access;
  }
  return tokens.access;
}

void AccountSession::cancelSignIn() {
  std::lock_guard g(signInLock_);
  if (signInWait_) signInWait_->cancelled = true;
  signInWake_.notify_all();
}

json AccountSession::signIn(bool marketingConsent) {
  preload();
  // Shared with the listener's callback, so a redirect that arrives after this call has returned
  // still writes to a live object.
  auto wait = std::make_shared<SignInWait>();
  {
    std::lock_guard g(signInLock_);
    if (signInWait_) signInWait_->cancelled = true;
    signInWait_ = wait;
    signInWake_.notify_all();
  }
  const auto result = [&](json answer) {
    std::lock_guard g(signInLock_);
    // A newer sign-in may have put its own wait here already; that one must stay.
    if (signInWait_ == wait) signInWait_.reset();
    return answer;
  };
  const auto failed = [&](const std::string& code) {
    return result({{"ok", false}, {"code", code}});
  };
  try {
    const std::string deviceId = ensureDeviceId();
    const json empty = json::object();
    const json nonceAnswer = deps_.api->request("POST", "/session/nonce", &empty, "");
    const json nonce = nonceAnswer.value("nonce", json());
    if (!nonEmptyText(nonce)) return failed("server");
    // The build's client id wins. The server's is used when the build has none and it is text of
    // at most 200 bytes.
    std::string clientId = deps_.googleClientId;
    if (clientId.empty()) {
      const json server = nonceAnswer.value("googleClientId", json());
      if (server.is_string() && server.get<std::string>().size() <= 200)
        clientId = server.get<std::string>();
    }
    if (clientId.empty()) return failed("not_configured");

    std::string verifier, challenge, statePart, state;
    std::uint16_t port = 0;
    try {
      verifier = base64url(randomBytes(64));
      challenge = codeChallenge(verifier);
      statePart = base64url(randomBytes(24));
      // The callback stores the query and wakes the wait loop below; the parsing happens on the
      // signing-in thread. It captures `this`, so the session object must outlive the listener.
      port = deps_.listen(statePart, [this, wait](const std::string& query) {
        std::lock_guard g(signInLock_);
        wait->query = query;
        signInWake_.notify_all();
      });
      // For port 50123 this gives "vp1.50123." followed by 32 characters from the 24 random bytes.
      // The redirect address is the hosted API's, so the local port travels in the state.
      state = "vp1." + std::to_string(port) + "." + statePart;
      const std::string redirect =
          deps_.api->origin() + std::string(kApiBase) + "/oauth/google/callback";
      std::string url = deps_.authUrl;
      url += url.find('?') == std::string::npos ? '?' : '&';
      // The challenge goes in unencoded because its base64url alphabet needs no escaping. The
      // verifier stays out of the address and is sent later with the code.
      url += "client_id=" + percentEncode(clientId) + "&redirect_uri=" + percentEncode(redirect) +
             "&response_type=code&scope=" + percentEncode("openid email profile") +
             "&nonce=" + percentEncode(nonce.get<std::string>()) + "&code_challenge=" + challenge +
             "&code_challenge_method=S256&state=" + percentEncode(state) + "&prompt=select_account";
      deps_.openBrowser(url);
    } catch (const std::exception&) {
      return failed("failed");
    }

    std::string code;
    {
      std::unique_lock g(signInLock_);
      // A fixed end point, so wake-ups for other reasons do not lengthen the total wait.
      const auto deadline = std::chrono::steady_clock::now() + deps_.signInTimeout;
      while (true) {
        if (wait->cancelled) {
          // failed() takes signInLock_ itself and the mutex is not recursive, so it is released
          // first.
          g.unlock();
          return failed("cancelled");
        }
        if (wait->query) {
          const std::string query = *wait->query;
          // Taken out before the check, so that after a foreign state the loop waits for the next
          // redirect instead of reading the same one again.
          wait->query.reset();
          // The listener accepted it for this state already; a query of another state is
          // not this sign-in's.
          if (queryValue(query, "state") != state) continue;
          if (hasParam(query, "error")) {
            g.unlock();
            return failed("cancelled");
          }
          code = queryValue(query, "code");
          if (code.empty()) {
            g.unlock();
            return failed("failed");
          }
          break;
        }
        // A redirect or a cancel that lands just as the time runs out is still handled: the loop
        // goes round once more instead of reporting a timeout.
        if (signInWake_.wait_until(g, deadline) == std::cv_status::timeout && !wait->query &&
            !wait->cancelled) {
          g.unlock();
          return failed("timeout");
        }
      }
    }

    std::string deviceName;
    // The device name is a courtesy. If it cannot be had, the sign-in goes on and
    // signInDeviceName() supplies "Windows PC".
    try {
      deviceName = deps_.deviceName ? deps_.deviceName() : "";
    } catch (const std::exception&) {
    }
    const json body = {{"code", code},
                       {"verifier", verifier},
                       {"nonce", nonce},
                       {"deviceId", deviceId},
                       {"deviceName", signInDeviceName(deviceName)},
                       {"marketingConsent", marketingConsent},
                       {"appVersion", deps_.appVersion}};
    const json answer = deps_.api->request("POST", "/session/desktop", &body, "");
    {
      std::lock_guard g(signInLock_);
      if (wait->cancelled) return failed("cancelled");
    }
    // The generation is not looked at for a sign-in, so 0 is just a filler.
    commitAnswer(answer, 0, true);
    return result({{"ok", true}});
  } catch (const ApiError& e) {
    return failed(e.code());
  } catch (const std::exception&) {
    return failed("failed");
  }
}

void AccountSession::checkApproval() {
  preload();
  std::string deviceId;
  {
    std::lock_guard g(lock_);
    if (!session_ || !deviceId_) return;
    deviceId = *deviceId_;
  }
  const json answer =
      call("GET", "/session/status?deviceId=" + percentEncode(deviceId), nullptr, false);
  const json approval = answer.value("approval", json());
  if (approval == "rejected") {
    endSession("device_rejected");
  } else if (approval == "approved") {
    // The renewal's answer carries the approval, and commitAnswer() clears pending_ from it. An
    // approval other than these two changes nothing here.
    renew("");
  }
}

void AccountSession::signOut() {
  preload();
  std::optional<Tokens> tokens;
  {
    std::lock_guard g(lock_);
    if (session_) tokens = session_->tokens;
  }
  // The server is told before endSession() drops the tokens it needs. Whatever comes of that
  // request, the session on this PC ends.
  if (tokens) {
    try {
      const json body = {{"refreshToken", tokens->refresh}};
      deps_.api->request("POST", "/session/revoke", &body, tokens->access);
    } catch (const std::exception&) {
      // Signing out never waits for the server.
    }
  }
  endSession(std::nullopt);
}

void AccountSession::deleteAccount() {
  const json body = {{"confirm", true}};
  try {
    call("POST", "/account/delete", &body, false);
  } catch (const ApiError& e) {
    if (e.code() != "account_deleted") throw;
  }
  // On "account_deleted" the failure rule has already ended the session with that code. Ending it
  // again with nullopt clears the reason, so the pages do not show a deletion the user asked for
  // as a forced end.
  endSession(std::nullopt);
}

json AccountSession::createShop(const std::string& name) {
  const json body = {{"name", name}};
  const json answer = authorized("POST", "/shop", &body);
  const json shop = readMembership(answer.value("shop", json()));
  // The creator must come back as owner; null or a staff membership is treated as a broken answer
  // and nothing is stored.
  if (!shop.is_object() || shop["role"] != "owner") throw ApiError("server");
  shopChanged(shop);
  return shop;
}

void AccountSession::joinedShop(const json& shop) {
  const json membership = readMembership(shop);
  // Swallows its failures and may do nothing during a daily-limit pause, which is why the given
  // membership is still needed below.
  refresh(true);
  bool store = false;
  {
    std::lock_guard g(lock_);
    // A membership the renewal brought is newer than the given one and is kept; just an empty
    // place is filled.
    if (session_ && session_->shop.is_null()) {
      session_->shop = membership;
      storeLocked();
      store = true;
    }
  }
  if (store) notify();
}

// Replaces the membership whatever was there; null removes it. Without a session nothing is stored
// and no change is reported.
void AccountSession::shopChanged(const json& shop) {
  const json membership = readMembership(shop);
  {
    std::lock_guard g(lock_);
    if (!session_) return;
    session_->shop = membership;
    storeLocked();
  }
  notify();
}

json AccountSession::snapshot() const {
  std::lock_guard g(lock_);
  json out = {{"ready", loaded_},
              {"account", session_ ? session_->account : json()},
              {"shop", session_ ? session_->shop : json()},
              {"pending", session_ && pending_},
              {"endedBy", endedBy_ ? json(*endedBy_) : json()}};
  // The first match wins, so the order matters: a PC that waits for approval and has no shop shows
  // "waiting", not "choose".
  const char* gate = !loaded_                   ? "loading"
                     : !session_                ? "signIn"
                     : pending_                 ? "waiting"
                     : session_->shop.is_null() ? "choose"
                                                : "app";
  out["gate"] = gate;
  return out;
}

AccountLink AccountSession::link() const {
  std::lock_guard g(lock_);
  AccountLink link;
  // An unapproved PC gets the same empty link as one that is signed out.
  if (!session_ || pending_) return link;
  link.approved = true;
  if (session_->shop.is_object()) {
    // The keys are read without a test because readMembership() guarantees them: id for both
    // roles, memberId for staff.
    link.shopId = session_->shop["id"].get<std::string>();
    link.staff = session_->shop["role"] == "staff";
    if (link.staff) link.memberId = session_->shop["memberId"].get<std::string>();
  }
  return link;
}

// Unlike link(), this does not look at pending_: the facts are filled as soon as a session exists.
json AccountSession::staffFacts() const {
  std::lock_guard g(lock_);
  json facts = {{"ownPc", false}, {"email", ""}, {"memberId", ""}, {"ownerAccount", false}};
  if (!session_) return facts;
  facts["email"] = session_->account["email"];
  if (session_->shop.is_object()) {
    const bool staff = session_->shop["role"] == "staff";
    facts["ownPc"] = staff;
    if (staff) facts["memberId"] = session_->shop["memberId"];
    facts["ownerAccount"] = session_->shop["role"] == "owner";
  }
  return facts;
}

std::string AccountSession::pictureUrl() const {
  std::lock_guard g(lock_);
  if (!session_) return "";
  const json p = session_->account.value("picture", json());
  return p.is_string() ? p.get<std::string>() : "";
}

std::optional<std::string> AccountSession::role() const {
  std::lock_guard g(lock_);
  if (!session_ || !session_->shop.is_object()) return std::nullopt;
  return session_->shop["role"].get<std::string>();
}

}  // namespace vorn::host::account
