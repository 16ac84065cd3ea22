// One HTTP exchange with libcurl, for the account's online calls: the hosted API, the network
// probe and the account picture. Only https: is spoken; test builds also speak http: to
// loopback addresses (the stand-ins). No redirect is followed. Blocking: runs on the calling
// thread (the blocking pool or a thread of the caller's own).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::host::account {

struct HttpRequest {
  std::string method = "GET";  // GET, POST, PUT, PATCH, DELETE, HEAD
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::chrono::milliseconds timeout{15000};
  std::size_t maxBytes = 8 * 1024 * 1024;
};

struct HttpAnswer {
  bool answered = false;  // false: no answer (no connection, time-out, refused address)
  bool tooLarge = false;  // the body passed maxBytes (answered stays true)
  int status = 0;
  std::string body;
  std::string contentType;
  std::string location;  // a redirect's target, when the answer is one
};

// Whether an address may be asked at all: https:, or (test builds) http: on 127.0.0.1,
// [::1] or localhost.
bool speakableUrl(const std::string& url);

HttpAnswer exchange(const HttpRequest& request);

}  // namespace vorn::host::account
