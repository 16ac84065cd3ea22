// The hosted API's stand-in (tests/standin/cli.mjs) as a process of the test's own, its
// controls, and an account for the online features: a test Filler of OnlineAccount whose
// access token comes from the stand-in's "shop/session" control and whose calls are plain
// HTTP requests with it (the account feature's own client is not what these tests test).
#pragma once

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/online_account.hpp"

namespace vorn::host::testing {

struct HttpAnswer {
  long status = 0;  // 0: no answer
  std::string body;
};

inline std::size_t appendTo(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

inline HttpAnswer httpRequest(const std::string& method, const std::string& url,
                              const std::string& token, const nlohmann::json* body,
                              long timeoutMs = 10'000) {
  CURL* h = curl_easy_init();
  HttpAnswer answer;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, "content-type: application/json");
  if (!token.empty())
    headers = curl_slist_append(headers, ("authorization: Bearer " + token).c_str());
  const std::string text = body ? body->dump() : std::string();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  if (body) curl_easy_setopt(h, CURLOPT_POSTFIELDS, text.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendTo);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  if (curl_easy_perform(h) == CURLE_OK)
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
  return answer;
}

class StandinProcess {
 public:
  StandinProcess() {
    const std::filesystem::path cli =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
        "tests/standin/cli.mjs";
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::execlp("node", "node", cli.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.empty()) throw std::runtime_error("the stand-in did not start");
    port_ = std::stoi(line);
    origin_ = "http://127.0.0.1:" + line;
  }
  ~StandinProcess() {
    ::close(stdin_);  // the stand-in ends with its standard input
    int status = 0;
    for (int i = 0; i < 50; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  const std::string& origin() const { return origin_; }
  int port() const { return port_; }

  nlohmann::json control(const std::string& method, const std::string& name,
                         const nlohmann::json& body = {}) const {
    const nlohmann::json sent = body.is_null() ? nlohmann::json::object() : body;
    HttpAnswer a =
        httpRequest(method, origin_ + "/_control/" + name, "", method == "GET" ? nullptr : &sent);
    if (a.status != 200)
      throw std::runtime_error("control " + name + ": " + std::to_string(a.status) + " " + a.body);
    return nlohmann::json::parse(a.body);
  }
  // Calls of "METHOD /path" the stand-in answered so far.
  int count(const std::string& key) const {
    const nlohmann::json counts = control("GET", "state")["counts"];
    return counts.contains(key) ? counts[key].get<int>() : 0;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int port_ = 0;
  std::string origin_;
};

// A signed-in account of the stand-in: "owner" (of a new shop), "staff" (of ownerEmail's shop)
// or "none" (no shop).
struct StandinAccount {
  std::string token;
  AccountLink link;
  std::string deviceId;
};

inline StandinAccount signIn(const StandinProcess& s, const std::string& email,
                             const std::string& role = "owner",
                             const std::string& ownerEmail = "") {
  const nlohmann::json r = s.control(
      "POST", "shop/session", {{"email", email}, {"role", role}, {"ownerEmail", ownerEmail}});
  StandinAccount a;
  a.token = r["accessToken"];
  a.deviceId = r["deviceId"];
  if (r["shop"].is_object()) {
    a.link.approved = true;
    a.link.shopId = r["shop"]["id"];
    a.link.staff = r["shop"]["role"] == "staff";
    if (a.link.staff) a.link.memberId = r["shop"]["memberId"];
  }
  return a;
}

// The Filler: each call a plain request with the account's token; a refusal as ApiError with
// the stand-in's code, no answer as "offline", a non-JSON answer as "bad_answer".
inline OnlineAccount::Filler fillerFor(const StandinProcess& s, StandinAccount account) {
  OnlineAccount::Filler f;
  const std::string base = s.origin() + "/api/app/v1";
  f.call = [base, token = account.token](const std::string& method, const std::string& path,
                                         const nlohmann::json* body) {
    HttpAnswer a = httpRequest(method, base + path, token, body, 5'000);
    if (a.status == 0) throw ApiError("offline");
    const nlohmann::json parsed = nlohmann::json::parse(a.body, nullptr, false);
    if (a.status >= 400) {
      const nlohmann::json code =
          parsed.is_object()
              ? parsed.value("error", nlohmann::json::object()).value("code", nlohmann::json())
              : nlohmann::json();
      throw ApiError(code.is_string() ? code.get<std::string>() : "server_error",
                     static_cast<int>(a.status));
    }
    if (parsed.is_discarded()) throw ApiError("bad_answer", static_cast<int>(a.status));
    return parsed;
  };
  f.accessToken = [token = account.token] { return token; };
  f.link = [link = account.link] { return link; };
  f.origin = s.origin();
  return f;
}

}  // namespace vorn::host::testing
