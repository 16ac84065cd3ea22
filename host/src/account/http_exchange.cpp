/*
 * Performs one blocking HTTP request on a fresh libcurl handle and reports the outcome as an
 * HttpAnswer. The URL is checked first, then the options and headers are set, and a write callback
 * gathers the body into a Sink with a size cap. Status, content type and redirect target are read
 * from the handle after the transfer. A refused URL, a failed transfer or a missing status leaves
 * answered false.
 */
#include "account/http_exchange.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vorn::host::account {

namespace {

// Exchanges may start on several threads at once, so the process-wide libcurl setup is guarded to
// run a single time.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
  std::string body;
  std::size_t max;
  bool tooLarge = false;
};

// Returning fewer bytes than were offered makes libcurl abort the transfer. The cap is tested
// before appending: with max 10 and 8 bytes held, a chunk of 3 is dropped whole and tooLarge is
// set, while a chunk of 2 still fits.
size_t toText(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t total = size * n;
  if (sink->body.size() + total > sink->max) {
    sink->tooLarge = true;
    return 0;
  }
  sink->body.append(data, total);
  return total;
}

// Each prefix ends in ':' or '/', so a longer host name such as "localhost.example" does not
// match.
bool loopbackHttp(const std::string& url) {
  for (const char* prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://[::1]:",
                             "http://[::1]/", "http://localhost:", "http://localhost/"}) {
    if (url.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace

bool speakableUrl(const std::string& url) {
  if (url.rfind("https://", 0) == 0) return url.size() > 8;
#ifdef VORN_TEST_SEAMS
  return loopbackHttp(url);
#else
  (void)loopbackHttp;
  return false;
#endif
}

HttpAnswer exchange(const HttpRequest& request) {
  HttpAnswer answer;
  if (!speakableUrl(request.url)) return answer;
  initCurlOnce();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
  if (!easy) return answer;
  CURL* c = easy.get();
  const bool http = request.url.rfind("http://", 0) == 0;
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, http ? "http" : "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using process signals for time-outs, which do not suit a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "VORN POS");
  if (request.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  } else if (request.method != "GET" && request.method != "HEAD") {
    // A bodiless POST, PUT, PATCH or DELETE still says its length (0).
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  }
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers)
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  // libcurl adds "Expect: 100-continue" to larger bodies (the API answers at once), and a form
  // type to a bodiless POST.
  headers = curl_slist_append(headers, "Expect:");
  if (!request.body) headers = curl_slist_append(headers, "Content-Type:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers,
                                                                         &curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  Sink sink{{}, request.maxBytes};
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, toText);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Tested before rc, because the abort by toText also ends the transfer with an error code and
  // would otherwise look like no answer.
  if (sink.tooLarge && status > 0) {
    answer.answered = true;
    answer.tooLarge = true;
    answer.status = static_cast<int>(status);
    return answer;
  }
  if (rc != CURLE_OK || status == 0) return answer;
  answer.answered = true;
  answer.status = static_cast<int>(status);
  answer.body = std::move(sink.body);
  char* type = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
  if (type) answer.contentType = type;
  // With redirects not followed, libcurl reports here the address it would have gone to; otherwise
  // the pointer stays null.
  char* location = nullptr;
  curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
  if (location) answer.location = location;
  return answer;
}

}  // namespace vorn::host::account
