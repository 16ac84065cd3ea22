/*
 * Obtains the user's consent for the drive and keeps an access token at hand. connect opens the
 * consent page, waits for the listener to deliver the answer, exchanges the code through the API
 * and stores the refresh token; accessToken later serves the cached token or has fetch trade the
 * stored refresh token for a new one. lock_ guards the token cache, consentLock_ the waiting
 * consent. generation_ rises when the cached token is dropped or a new consent replaces it, which
 * keeps the late answer of an older fetch out of the cache.
 */
#include "backup/drive_connection.hpp"

#include <sodium.h>

#include <map>

#include "backup/drive_client.hpp"
#include "core/call.hpp"
#include "core/online_account.hpp"

namespace vorn::host::backup {

namespace {

[[noreturn]] void fail(const char* key) { throw CommandFailure(key); }

std::string base64url(const unsigned char* bytes, std::size_t n) {
  // The encoded length includes the closing zero byte, which the resize below cuts off; a 32-byte
  // digest gives 43 characters.
  std::string out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes, n, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::string randomText(std::size_t n) {
  std::string bytes(n, '\0');
  randombytes_buf(bytes.data(), n);
  return base64url(reinterpret_cast<const unsigned char*>(bytes.data()), n);
}

std::string challengeOf(const std::string& verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()),
                     verifier.size());
  return base64url(digest, sizeof digest);
}

bool nonEmptyText(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() && !it->get<std::string>().empty();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      // An escape needs two hex digits: %2F gives 2 * 16 + 15 = 47, a slash, while a cut or
      // malformed one stays as it is.
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
               hexValue(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The parameters of a query string, the first of each name.
std::map<std::string, std::string> paramsOf(std::string_view query) {
  std::map<std::string, std::string> params;
  std::size_t at = 0;
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view part = query.substr(at, end - at);
    if (!part.empty()) {
      const std::size_t eq = part.find('=');
      const std::string name = percentDecode(part.substr(0, eq));
      const std::string value =
          eq == std::string_view::npos ? "" : percentDecode(part.substr(eq + 1));
      params.emplace(name, value);
    }
    at = end + 1;
  }
  return params;
}

std::string trimmedOrigin(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

}  // namespace

// Call with lock_ held and with accessToken already checked as text. An expiresIn of 3600 at time
// 1000000 gives an expiry of 4600000 ms.
void DriveConnection::cache(const nlohmann::json& answer) {
  const auto expires = answer.find("expiresIn");
  const std::int64_t lifeS = expires != answer.end() && expires->is_number()
                                 ? expires->get<std::int64_t>()
                                 : kDriveTokenDefaultLifeS;
  cached_ = std::make_pair(answer["accessToken"].get<std::string>(), deps_.nowMs() + lifeS * 1000);
}

std::string DriveConnection::fetch() {
  std::optional<std::string> refresh;
  try {
    refresh = deps_.readRefresh();
  } catch (const std::exception&) {
    fail("drive.failed");
  }
  if (!refresh || refresh->empty()) fail("drive.consent");
  std::uint64_t generation;
  {
    std::lock_guard g(lock_);
    // Noted before the request, which runs without lock_; the comparison at the end shows whether
    // the connection changed meanwhile.
    generation = generation_;
  }
  nlohmann::json answer;
  try {
    const nlohmann::json body{{"refreshToken", *refresh}};
    answer = deps_.api("POST", "/drive/desktop/token", &body);
  } catch (const CommandFailure&) {
    throw;
  } catch (const ApiError& e) {
    // The grant no longer works. Once the stored record is deleted, the next fetch ends in
    // drive.consent without asking the server.
    if (e.code() == "drive_invalid_grant") {
      {
        std::lock_guard g(lock_);
        cached_.reset();
        ++generation_;
      }
      try {
        deps_.deleteRefresh();
      } catch (const std::exception&) {
        // The grant is gone either way; a record left behind fails the same way next time.
      }
      fail("drive.consent");
    }
    if (e.code() == "blocked") fail("drive.blocked");
    if (e.code() == "server_error" || e.code() == "bad_answer") fail("drive.server");
    fail("drive.offline");
  } catch (const std::exception&) {
    fail("drive.offline");
  }
  if (!nonEmptyText(answer, "accessToken")) fail("drive.failed");
  std::lock_guard g(lock_);
  // After a change of generation the caller still gets this token; it is just not cached.
  if (generation == generation_) cache(answer);
  return answer["accessToken"].get<std::string>();
}

std::string DriveConnection::accessToken() {
  std::shared_future<std::string> flight;
  std::optional<std::promise<std::string>> mine;
  {
    std::lock_guard g(lock_);
    if (cached_ && cached_->second - deps_.nowMs() > kDriveTokenMarginMs) return cached_->first;
    // One fetch serves the callers that arrive while it runs: the first makes the promise, the
    // others wait on its future.
    if (fetching_) {
      flight = *fetching_;
    } else {
      mine.emplace();
      flight = mine->get_future().share();
      fetching_ = flight;
    }
  }
  if (mine) {
    try {
      // Runs with lock_ released, because fetch takes it itself. A failure goes into the promise,
      // so the waiting callers and this one get the same exception.
      mine->set_value(fetch());
    } catch (...) {
      mine->set_exception(std::current_exception());
    }
    std::lock_guard g(lock_);
    fetching_.reset();
  }
  return flight.get();
}

void DriveConnection::invalidate() {
  std::lock_guard g(lock_);
  cached_.reset();
  ++generation_;
}

void DriveConnection::disconnect() {
  invalidate();
  deps_.deleteRefresh();
}

// Looks only at the stored record, without asking the server; an unreadable one counts as not
// connected.
bool DriveConnection::connected() const {
  try {
    const std::optional<std::string> refresh = deps_.readRefresh();
    return refresh && !refresh->empty();
  } catch (const std::exception&) {
    return false;
  }
}

void DriveConnection::cancelConsent() {
  std::lock_guard g(consentLock_);
  consentCancelled_ = true;
  consentWake_.notify_all();
}

nlohmann::json DriveConnection::connect(const std::optional<std::string>& loginHint) {
  std::string clientId;
  try {
    const nlohmann::json config = deps_.api("GET", "/drive/desktop/config", nullptr);
    if (!nonEmptyText(config, "clientId")) fail("drive.unavailable");
    clientId = config["clientId"].get<std::string>();
  } catch (const CommandFailure&) {
    throw;
  } catch (const std::exception&) {
    fail("drive.failed");
  }

  // 64 random bytes give 86 characters, within the 43 to 128 that PKCE allows. Only the hash goes
  // into the link; the verifier itself follows with the code.
  const std::string verifier = randomText(64);
  const std::string nonce = randomText(24);
  const std::string challenge = challengeOf(verifier);
  {
    std::lock_guard g(consentLock_);
    // Cleared before listening starts, so an answer or a cancel left from an earlier attempt
    // cannot end this one.
    consentQuery_.reset();
    consentCancelled_ = false;
    consentState_.clear();
  }
  std::string state;
  try {
    const std::uint16_t port = deps_.listen(nonce, [this](const std::string& query) {
      std::lock_guard g(consentLock_);
      consentQuery_ = query;
      consentWake_.notify_all();
    });
    // Port 50000 gives vp1.50000. followed by the nonce; the answer must bring back exactly this
    // text.
    state = "vp1." + std::to_string(port) + "." + nonce;
    {
      std::lock_guard g(consentLock_);
      consentState_ = state;
    }
    std::string url = deps_.authUrl + (deps_.authUrl.find('?') == std::string::npos ? "?" : "&");
    // Offline access with a forced consent prompt makes Google issue a refresh token even when the
    // user agreed before.
    url += "client_id=" + percentEncode(clientId) + "&redirect_uri=" +
           percentEncode(trimmedOrigin(deps_.apiOrigin()) + "/api/app/v1/oauth/google/callback") +
           "&response_type=code&scope=" + percentEncode(deps_.driveOrigin + "auth/drive.file") +
           "&access_type=offline&prompt=consent";
    if (loginHint) url += "&login_hint=" + percentEncode(*loginHint);
    url += "&code_challenge=" + challenge +
           "&code_challenge_method=S256&state=" + percentEncode(state);
    deps_.openLink(url);
  } catch (const std::exception&) {
    fail("drive.failed");
  }

  std::string code;
  {
    std::unique_lock g(consentLock_);
    // A fixed end time: wake-ups and foreign answers do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + deps_.consentWait;
    for (;;) {
      if (consentCancelled_) fail("drive.cancelled");
      if (consentQuery_) {
        const auto params = paramsOf(*consentQuery_);
        // Taken out before the check, so an answer with another state is dropped and the loop
        // waits on instead of reading it again.
        consentQuery_.reset();
        auto s = params.find("state");
        if (s == params.end() || s->second != state) continue;
        auto c = params.find("code");
        if (params.count("error") || c == params.end() || c->second.empty())
          fail("drive.cancelled");
        code = c->second;
        break;
      }
      // An answer or cancel that arrives just as the time runs out is still handled by the next
      // round.
      if (consentWake_.wait_until(g, deadline) == std::cv_status::timeout && !consentQuery_ &&
          !consentCancelled_)
        fail("drive.cancelled");
    }
  }

  nlohmann::json answer;
  try {
    const nlohmann::json body{{"code", code}, {"verifier", verifier}};
    answer = deps_.api("POST", "/drive/desktop/connect", &body);
  } catch (const CommandFailure&) {
    throw;
  } catch (const ApiError& e) {
    if (e.code() == "drive_no_refresh") fail("drive.no_refresh");
    fail("drive.failed");
  } catch (const std::exception&) {
    fail("drive.failed");
  }
  if (!nonEmptyText(answer, "refreshToken") || !nonEmptyText(answer, "accessToken"))
    fail("drive.no_refresh");
  try {
    // Stored before the token is cached: if storing fails, connect ends with the cache untouched.
    deps_.writeRefresh(answer["refreshToken"].get<std::string>());
  } catch (const std::exception&) {
    fail("drive.failed");
  }
  {
    std::lock_guard g(lock_);
    // A fetch still running with the earlier refresh token must not overwrite the token cached
    // here.
    ++generation_;
    cache(answer);
  }
  // The address is the hint passed in, not one read from the answer; without a hint it is null.
  return nlohmann::json{{"email", loginHint ? nlohmann::json(*loginHint) : nlohmann::json()}};
}

}  // namespace vorn::host::backup
