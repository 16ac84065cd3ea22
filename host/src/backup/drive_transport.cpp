/*
 * Calls Google Drive over libcurl in three ways: one JSON request, a resumable upload in chunks,
 * and a download that replaces a local file. Each public function checks the address against its
 * own prefix before a client is built, then hands the request to perform, which runs it and
 * gathers status, headers and body in an Exchange through libcurl's callbacks. The callbacks stop
 * a transfer by their return value and leave a flag for what happened. replyOf turns a finished
 * Exchange into a DriveReply, decoding its text and scrubbing that of redirects and errors. An
 * upload reuses one client for its chunks and probes and moves its offset to what the drive
 * confirms.
 */
#include "backup/drive_transport.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "backup/backup_files.hpp"
#include "backup/trusted_folders.hpp"
#include "core/call.hpp"

#ifndef VORN_DRIVE_ORIGIN
#define VORN_DRIVE_ORIGIN "https://www.googleapis.com/"
#endif

namespace vorn::host::backup {

namespace {

[[noreturn]] void fail(const char* key) { throw CommandFailure(key); }

// curl_global_init has to run before the first handle is made. call_once makes threads that arrive
// together wait until the first has finished it.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool loopbackHttp(std::string_view url) {
  for (std::string_view prefix : {"http://127.0.0.1:", "http://127.0.0.1/", "http://[::1]:",
                                  "http://[::1]/", "http://localhost:", "http://localhost/"})
    if (url.substr(0, prefix.size()) == prefix) return true;
  return false;
}

// The code points of a UTF-8 text; a malformed sequence gives U+FFFD for its first byte.
template <class Each>
void eachCodePoint(std::string_view s, Each each) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The leading bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
    // continuation byte such as 0x80 fits no pattern and gets 0, which counts as malformed.
    std::size_t len = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    // The length is checked against the end of the text first, so a sequence cut off at the end is
    // malformed and the loop below does not read past it.
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c >> 6) != 2) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) {
      // The smallest code point each length may encode; anything below is an overlong form. The
      // bytes C0 80 decode to 0, which is under 0x80, so they are refused and reported as two
      // U+FFFD, one for each byte. Surrogates and values past U+10FFFF are refused too.
      static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
    }
    if (!ok) {
      each(U'\uFFFD', i, std::size_t{1});
      // Moving on by a single byte lets a sound character that follows the bad byte still be
      // found.
      ++i;
    } else {
      each(cp, i, len);
      i += len;
    }
  }
}

// Expects a valid code point, such as eachCodePoint hands out; nothing is checked here. U+00E9
// becomes C3 A9: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool forbiddenInAddress(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == U'\\' || c == U' ') return true;
  switch (c) {
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFFFD:  // not a character of a sound address: a malformed byte
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool plainWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool endsRun(char c) { return plainWhite(c) || c == '"' || c == '\''; }

// Changes ASCII letters only and ignores the locale, so header names and charset names compare the
// same on every machine.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string trimmed(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && plainWhite(s[a])) ++a;
  while (b > a && plainWhite(s[b - 1])) --b;
  return std::string(s.substr(a, b - a));
}

bool visibleAsciiOrTab(std::string_view v) {
  return std::all_of(v.begin(), v.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '\t' || (u >= 32 && u <= 126);
  });
}

// RFC 9110 token characters.
bool headerName(std::string_view n) {
  if (n.empty()) return false;
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return std::all_of(n.begin(), n.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kExtra.find(c) != std::string_view::npos;
  });
}

// Refuses control characters other than tab. CR and LF are among them, so a value cannot end its
// line and begin another header. Bytes above 127 pass, unlike in visibleAsciiOrTab, which filters
// the headers received.
bool headerValue(std::string_view v) {
  return std::none_of(v.begin(), v.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 32 && c != '\t') || u == 127;
  });
}

// One libcurl client for the life of a call.
struct Client {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy{nullptr, &curl_easy_cleanup};
  // Borrowed, not owned: the transport has to outlive the client, since perform and the stall
  // watch read their time-outs through it.
  const DriveTransport* t = nullptr;
};

// Throws "drive.offline" when libcurl gives no handle, so callers can use the client without a
// null check.
Client buildClient(const DriveTransport& t) {
  initCurlOnce();
  Client c;
  c.easy.reset(curl_easy_init());
  if (!c.easy) fail("drive.offline");
  c.t = &t;
  return c;
}

// What one exchange brought back.
struct Exchange {
  CURLcode rc = CURLE_OK;
  long status = 0;
  DriveHeaders headers;
  std::string body;
  std::string contentType;
  bool tooLarge = false;
  bool stalled = false;
  // Download only: the body went to this sink instead of `body`.
  std::function<bool(const char* data, std::size_t n)> sink;
  // Set when the sink refused data, so that a local write failure can be told from a network
  // failure; libcurl ends both with an error code.
  bool sinkFailed = false;
  // Stall watch: the time and the bytes moved at the last checkpoint.
  std::chrono::steady_clock::time_point mark;
  std::uint64_t markBytes = 0;
  const DriveTransport* t = nullptr;
  // True only for a transfer that ran to its end. A status may be known although the body broke
  // off, and that does not count as answered.
  bool answered() const { return rc == CURLE_OK && status > 0; }
};

// Gets one header line per call. Lines that are skipped still return their full length, because
// any other value makes libcurl abort the transfer.
size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const std::string_view line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line (after an interim 1xx reply): only the last reply's headers count.
    x->headers.clear();
    return size * n;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return size * n;
  const std::string name = lower(std::string(line.substr(0, colon)));
  const std::string value = trimmed(line.substr(colon + 1));
  // The header is dropped, not the reply: the rest of the exchange goes on without it.
  if (!visibleAsciiOrTab(value)) return size * n;
  // Grouped by name in the order of the names' first appearance, each value once.
  auto first = std::find_if(x->headers.begin(), x->headers.end(),
                            [&](const auto& h) { return h.first == name; });
  if (first == x->headers.end()) {
    x->headers.emplace_back(name, value);
    return size * n;
  }
  // Walks the run of entries with this name and inserts at its end. Receiving a: 1, b: 2, a: 3
  // gives a: 1, a: 3, b: 2; a second a: 1 would be ignored.
  auto end = first;
  while (end != x->headers.end() && end->first == name) {
    if (end->second == value) return size * n;
    ++end;
  }
  x->headers.insert(end, {name, value});
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const size_t total = size * n;
  if (x->sink) {
    if (!x->sink(data, total)) {
      x->sinkFailed = true;
      return 0;
    }
    return total;
  }
  // Checked before appending, so the body never grows past the limit; a reply of exactly 32 MiB is
  // still accepted. Returning 0 for a non-empty block makes libcurl end the transfer with a write
  // error.
  if (x->body.size() + total > kDriveReplyMaxBytes) {
    x->tooLarge = true;
    return 0;
  }
  x->body.append(data, total);
  return total;
}

// libcurl calls this repeatedly during a transfer, also while no data flows. The window restarts
// whenever stallBytes more have moved since the last checkpoint. With the defaults, a transfer
// that gains 1000 bytes in 60 seconds is aborted, while one that gains 1024 gets a fresh window.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* x = static_cast<Exchange*>(user);
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t moved = static_cast<std::uint64_t>(dlnow) + static_cast<std::uint64_t>(ulnow);
  if (moved >= x->markBytes + x->t->stallBytes) {
    x->mark = now;
    x->markBytes = moved;
    return 0;
  }
  if (now - x->mark >= x->t->stallWindow) {
    x->stalled = true;
    // A non-zero result makes libcurl abort, so perform returns with an error code and the
    // exchange counts as unanswered.
    return 1;
  }
  return 0;
}

// Runs one request on the call's client. `body` (may be null) is sent as it lies.
Exchange perform(Client& client, const std::string& method, const std::string& url,
                 const std::string& token, const DriveHeaders& extra, const char* body,
                 std::size_t bodySize, std::function<bool(const char*, std::size_t)> sink = {}) {
  Exchange x;
  x.t = client.t;
  x.sink = std::move(sink);
  CURL* c = client.easy.get();
  // Clears the options of the previous request but keeps the handle's open connections, so the
  // chunks and probes of an upload can share one.
  curl_easy_reset(c);
  // The bearer token travels in a header; one that no header can carry never leaves.
  if (!headerValue(token) || token.find('\t') != std::string::npos) {
    // Setting an error code by hand makes answered() false, so callers treat the refusal like a
    // failed transfer although nothing was sent.
    x.rc = CURLE_SEND_ERROR;
    return x;
  }
  // The comparison is case-sensitive. Another spelling of the scheme counts as not http, and then
  // only https is allowed below, so libcurl refuses it.
  const bool http = url.rfind("http://", 0) == 0;
#ifdef VORN_TEST_SEAMS
  if (http && !loopbackHttp(url)) {
    x.rc = CURLE_UNSUPPORTED_PROTOCOL;
    return x;
  }
#else
  (void)loopbackHttp;
  if (http) {
    x.rc = CURLE_UNSUPPORTED_PROTOCOL;
    return x;
  }
#endif
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, http ? "http" : "https");
  // A redirect comes back as an ordinary 3xx reply, so the bearer token is not carried on to
  // another address.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its time-outs, which would not be sound in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(client.t->connectTimeout.count()));
  curl_easy_setopt(c, CURLOPT_USERAGENT, "VORN POS");
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024L * 1024L);
  if (method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    // libcurl does not copy the body, so the caller's buffer has to stay unchanged until this call
    // returns. The empty string stands in for a missing body because a null pointer would make
    // libcurl ask a read callback for the data.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body ? body : "");
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? bodySize : 0));
  }
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
  bool typed = false;
  for (const auto& [name, value] : extra) {
    if (lower(name) == "content-type") typed = true;
    // libcurl drops a header written "Name:" with nothing after it; "Name;" sends it empty.
    headers =
        curl_slist_append(headers, (value.empty() ? name + ";" : name + ": " + value).c_str());
  }
  // The drive answers at once: no "Expect: 100-continue", and no form type on a bodiless POST.
  headers = curl_slist_append(headers, "Expect:");
  if (!typed && method != "GET") headers = curl_slist_append(headers, "Content-Type:");
  // libcurl keeps only a pointer to the list, so it has to live until the transfer is over; this
  // owner then frees it.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> held(headers, &curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  // The handle now points to the local x. After this function returns, no transfer may run on the
  // handle until the next call has reset and set it up again.
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &x);
  // The stall window starts here, just before the transfer, so connecting counts towards it as
  // well.
  x.mark = std::chrono::steady_clock::now();
  x.rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &x.status);
  char* type = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
  if (type) x.contentType = type;
  return x;
}

// The reply of a finished exchange, its text decoded and, when the request failed or was
// redirected, scrubbed; a 3xx reply's location loses its query too.
DriveReply replyOf(Exchange& x) {
  // An oversized body was cut off, so there is no whole text to give back.
  if (x.tooLarge) fail("drive.offline");
  DriveReply r;
  r.status = static_cast<int>(x.status);
  r.headers = std::move(x.headers);
  // Decoding comes before scrubbing, so the search for secrets runs on the same text the caller
  // will see.
  r.text = decodeDriveText(x.body, x.contentType);
  if (r.status >= 300 && r.status <= 399) {
    for (auto& [name, value] : r.headers)
      if (name == "location") value = scrubDriveText(value);
  }
  if (r.status >= 300 && !(r.status >= 200 && r.status <= 299)) r.text = scrubDriveText(r.text);
  return r;
}

void progressOf(const DriveTransport& t, std::uint64_t sent, std::uint64_t total) {
  if (!t.progress) return;
  try {
    t.progress(sent, total);
  } catch (...) {
    // Progress is news, never a reason to stop.
  }
}

// write may take fewer bytes than offered or be interrupted by a signal. The loop goes on from the
// first unwritten byte until all are out or a real error comes.
bool fullyWritten(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

std::string driveOrigin() {
  std::string origin = VORN_DRIVE_ORIGIN;
#ifdef VORN_TEST_SEAMS
  if (const char* test = std::getenv("VORN_TEST_DRIVE_ORIGIN");
      test && *test && (loopbackHttp(test) || std::string_view(test).rfind("https://", 0) == 0))
    origin = test;
#endif
  // The closing slash matters for the prefix check: without it, a host name that merely continues
  // the origin's would match too.
  if (origin.empty() || origin.back() != '/') origin.push_back('/');
  return origin;
}

nlohmann::ordered_json DriveReply::toJson() const {
  nlohmann::ordered_json headerList = nlohmann::ordered_json::array();
  // headerList is already an array, so each pair is added as a two-element array. Repeated names
  // and their order survive, which an object keyed by name would lose.
  for (const auto& [name, value] : headers) headerList.push_back({name, value});
  nlohmann::ordered_json j;
  j["status"] = status;
  j["headers"] = std::move(headerList);
  j["text"] = text;
  return j;
}

std::optional<std::string> DriveReply::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return std::nullopt;
}

bool driveAddressAllowed(std::string_view url, std::string_view prefix) {
  // An empty prefix would match every address, so it allows none.
  if (prefix.empty() || url.substr(0, prefix.size()) != prefix) return false;
  bool allowed = true;
  // Malformed UTF-8 arrives as U+FFFD, which is on the forbidden list, so such an address is
  // refused as well.
  eachCodePoint(url, [&](char32_t cp, std::size_t, std::size_t) {
    if (forbiddenInAddress(cp)) allowed = false;
  });
  return allowed;
}

std::string scrubDriveText(std::string_view input) {
  constexpr std::string_view kRedacted = "[redacted]";
  std::string text(input);
  // 1. What follows "Bearer ", up to white space or a quote.
  {
    std::string out;
    std::size_t i = 0;
    while (true) {
      const std::size_t at = text.find("Bearer ", i);
      if (at == std::string::npos) break;
      // 7 is the length of "Bearer ". The word itself stays in the text and only what follows is
      // replaced.
      std::size_t end = at + 7;
      while (end < text.size() && !endsRun(text[end])) ++end;
      out.append(text, i, at + 7 - i);
      out.append(kRedacted);
      i = end;
    }
    out.append(text, i, std::string::npos);
    text = std::move(out);
  }
  // 2. String values of the members that carry tokens and secrets.
  for (std::string_view key :
       {"access_token", "refresh_token", "id_token", "code_verifier", "verifier", "code"}) {
    // The quotes are part of the search, so "code" does not match inside "error_code".
    const std::string quoted = "\"" + std::string(key) + "\"";
    std::size_t from = 0;
    while (true) {
      const std::size_t at = text.find(quoted, from);
      if (at == std::string::npos) break;
      std::size_t p = at + quoted.size();
      while (p < text.size() && (text[p] == '\t' || text[p] == '\n' || text[p] == '\r' ||
                                 text[p] == ' ' || text[p] == ':'))
        ++p;
      if (p >= text.size() || text[p] != '"') {
        // No string follows, as in "code": 403. The number stays readable and the search goes on
        // behind the name.
        from = at + quoted.size();
        continue;
      }
      const std::size_t start = p + 1;
      std::size_t end = start;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end, text.size());
      text.replace(start, end - start, kRedacted);
      // Goes on behind the closing quote. In a text cut off inside the value this may lie past the
      // end, where find simply reports no match.
      from = start + kRedacted.size() + 1;
    }
  }
  // 3. Every query string.
  {
    std::string out;
    std::size_t i = 0;
    while (true) {
      const std::size_t at = text.find('?', i);
      if (at == std::string::npos) break;
      std::size_t end = at + 1;
      while (end < text.size() && !endsRun(text[end])) ++end;
      out.append(text, i, at + 1 - i);
      // A question mark with nothing after it, as in ordinary prose, stays as it is.
      if (end > at + 1) out.append(kRedacted);
      i = end;
    }
    out.append(text, i, std::string::npos);
    text = std::move(out);
  }
  return text;
}

std::uint64_t driveRangeEnd(std::optional<std::string> range) {
  std::string v = range && visibleAsciiOrTab(*range) ? *range : std::string();
  // The last dash is used because the number after it is the end of the range. "bytes=0-41" gives
  // 41 and so the result 42, the offset of the next byte to send.
  const std::size_t dash = v.rfind('-');
  std::string number = trimmed(dash == std::string::npos ? std::string_view(v)
                                                         : std::string_view(v).substr(dash + 1));
  if (!number.empty() && number[0] == '+') number.erase(0, 1);
  if (number.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return 0;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying whether n * 10 + d still fits, so the sum cannot wrap round to a
    // small offset.
    if (n > (UINT64_MAX - d) / 10) return 0;
    n = n * 10 + d;
  }
  // Adding one to the largest value would wrap to 0; the result is the same, but stated openly.
  if (n == UINT64_MAX) return 0;
  return n + 1;
}

std::string decodeDriveText(std::string_view body, std::string_view contentType) {
  std::string charset;
  const std::string type = lower(std::string(contentType));
  if (const std::size_t at = type.find("charset="); at != std::string::npos) {
    std::size_t end = type.find(';', at);
    // 8 is the length of "charset=". The value runs to the next semicolon or the end and may stand
    // in quotes.
    charset = trimmed(std::string_view(type).substr(
        at + 8, end == std::string::npos ? std::string::npos : end - at - 8));
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
      charset = charset.substr(1, charset.size() - 2);
  }
  std::string out;
  out.reserve(body.size());
  // Any other charset name falls through to UTF-8 below. Under iso-8859-1 the byte E9 becomes
  // U+00E9; under ascii it becomes U+FFFD, since ASCII ends at 127.
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1" ||
      charset == "us-ascii" || charset == "ascii") {
    for (char c : body) {
      const auto u = static_cast<unsigned char>(c);
      appendUtf8(out,
                 charset.find("ascii") != std::string::npos && u > 127 ? U'\uFFFD' : char32_t{u});
    }
    return out;
  }
  eachCodePoint(body, [&](char32_t cp, std::size_t, std::size_t) { appendUtf8(out, cp); });
  return out;
}

DriveReply driveRequest(const DriveTransport& t, const DriveCall& call) {
  if (!driveAddressAllowed(call.url, t.rootPrefix())) fail("drive.bad_url");
  if (call.method != "GET" && call.method != "POST") fail("drive.bad_url");
  Client client = buildClient(t);
  DriveHeaders headers;
  for (const std::vector<std::string>& pair :
       call.headers.value_or(std::vector<std::vector<std::string>>{})) {
    if (pair.size() != 2 || !headerName(pair[0]) || !headerValue(pair[1])) fail("drive.bad_url");
    headers.emplace_back(pair[0], pair[1]);
  }
  // The pointers lead into call, which outlives the transfer. An error status is returned as a
  // reply; only a transfer without a complete answer throws.
  Exchange x = perform(client, call.method, call.url, call.token, headers,
                       call.body ? call.body->data() : nullptr, call.body ? call.body->size() : 0);
  if (!x.answered() && !x.tooLarge) fail("drive.offline");
  return replyOf(x);
}

DriveReply drivePutFile(const DriveTransport& t, const DrivePut& put) {
  const TrustedFile file = requireTrustedFile(t.appFolder, put.path);
  if (!driveAddressAllowed(put.url, t.uploadPrefix())) fail("drive.bad_url");
  const int fd =
      ::openat(file.folder.dir.fd(), file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail("drive.read_failed");
  const OpenedFile held(fd);
  struct stat st {};
  // An empty file is refused because it has no byte range to send: the first chunk would need an
  // end before its start.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) fail("drive.read_failed");
  // The size is read once and named in every Content-Range. Bytes added to the file later are not
  // sent, and a file that shrinks ends in "drive.read_failed" when pread finds nothing.
  const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);
  Client client = buildClient(t);
  const std::string totalText = std::to_string(total);
  std::string chunk;
  std::uint64_t offset = 0;
  int failures = 0;
  bool askedFinal = false;

  const auto probe = [&]() {
    return perform(client, "PUT", put.url, put.token, {{"Content-Range", "bytes */" + totalText}},
                   nullptr, 0);
  };
  const auto finalOk = [](long s) { return s == 200 || s == 201; };

  for (;;) {
    if (offset >= total) {
      // Every byte is confirmed but no final reply came: ask for it once.
      if (askedFinal) fail("drive.offline");
      askedFinal = true;
      Exchange p = probe();
      if (p.answered() && finalOk(p.status)) {
        progressOf(t, total, total);
        return replyOf(p);
      }
      if (p.answered() && p.status == 308) {
        const std::uint64_t end =
            std::min(driveRangeEnd(DriveReply{0, p.headers, {}}.header("range")), total);
        if (end < total) {
          // The drive holds less than it had confirmed, so sending resumes there. askedFinal stays
          // set, so coming back to this point a second time ends the upload.
          offset = end;
          continue;
        }
      }
      fail("drive.offline");
    }
    // A file of 20,000,000 bytes goes out as 0-8388607, 8388608-16777215 and 16777216-19999999.
    // end is exclusive, hence the end - 1 in the header.
    const std::uint64_t end = std::min(offset + kDriveChunkBytes, total);
    const std::size_t size = static_cast<std::size_t>(end - offset);
    chunk.resize(size);
    std::size_t got = 0;
    // pread takes its own position, so going back to an earlier offset needs no seek. Short reads
    // are completed, because the chunk has to match the range announced for it.
    while (got < size) {
      const ssize_t n =
          ::pread(fd, chunk.data() + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail("drive.read_failed");
      got += static_cast<std::size_t>(n);
    }
    Exchange x = perform(client, "PUT", put.url, put.token,
                         {{"Content-Type", put.contentType},
                          {"Content-Range", "bytes " + std::to_string(offset) + "-" +
                                                std::to_string(end - 1) + "/" + totalText}},
                         chunk.data(), chunk.size());
    if (x.answered() && x.status == 308) {
      const std::uint64_t confirmed = driveRangeEnd(DriveReply{0, x.headers, {}}.header("range"));
      // A 308 without a usable range yields 0, and the max keeps that from throwing the upload
      // back to the start. If only part of a chunk was taken, say up to byte 9999999, the next one
      // begins at 10000000.
      offset = std::min(std::max(confirmed, offset), total);
      progressOf(t, offset, total);
      // Only failures in a row count, so one accepted chunk gives a long upload its full allowance
      // back.
      failures = 0;
      continue;
    }
    if (x.answered() && finalOk(x.status)) {
      progressOf(t, total, total);
      return replyOf(x);
    }
    // No answer, 429 and 5xx may pass and are tried again. Any other status, such as 404, goes to
    // the caller as the final reply.
    const bool retried = !x.answered() || x.status == 429 || (x.status >= 500 && x.status <= 599);
    if (!retried) return replyOf(x);
    // The third failure ends the upload at once, without another probe.
    if (++failures >= kDriveMaxFailures) fail("drive.offline");
    Exchange p = probe();
    if (p.answered() && p.status == 308) {
      // Here the offset may also move back, since the probe tells what the drive really holds
      // after the failure. If the probe gets neither 308 nor a final status, the offset stays and
      // the same chunk is sent again.
      offset = std::min(driveRangeEnd(DriveReply{0, p.headers, {}}.header("range")), total);
    } else if (p.answered() && finalOk(p.status)) {
      progressOf(t, total, total);
      return replyOf(p);
    }
  }
}

void driveDownload(const DriveTransport& t, const DriveGet& get) {
  const TrustedFile target = requireTrustedFile(t.appFolder, get.toPath);
  if (!driveAddressAllowed(get.url, t.filesPrefix())) fail("drive.bad_url");
  // The file name must be valid UTF-8; a name that holds U+FFFD itself is refused along with
  // malformed ones.
  bool validName = true;
  eachCodePoint(target.name, [&](char32_t cp, std::size_t, std::size_t) {
    if (cp == U'\uFFFD') validName = false;
  });
  if (!validName) fail("drive.write_failed");
  const std::string part = target.name + ".part";
  const int dir = target.folder.dir.fd();
  Client client = buildClient(t);

  // The copy lock keeps other writers' sweeps of leftover ".part" files off this one.
  std::lock_guard copying(copyLock());
  int fd = -1;
  bool opened = false;
  // fd and opened are tracked apart: after the file is closed, fd is -1 while the ".part" file
  // still has to be removed.
  const auto discard = [&] {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (opened) ::unlinkat(dir, part.c_str(), 0);
  };
  const auto open = [&] {
    // O_TRUNC empties a leftover from an earlier run, and O_NOFOLLOW makes the open fail if the
    // name is a symbolic link. Mode 0600 limits a newly created file to its owner.
    fd = ::openat(dir, part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    opened = fd >= 0;
    return opened;
  };
  std::uint64_t written = 0;
  CURL* easy = client.easy.get();
  Exchange x = perform(client, "GET", get.url, get.token, {}, nullptr, 0,
                       [&](const char* data, std::size_t n) {
                         long status = 0;
                         curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                         if (status != 200) return true;  // an error's body: read and dropped
                         // The file is created with the first bytes of a 200 reply, so an error
                         // reply leaves no ".part" file to clean up.
                         if (!opened && !open()) return false;
                         if (!fullyWritten(fd, data, n)) return false;
                         written += n;
                         return true;
                       });
  try {
    if (x.sinkFailed) fail("drive.write_failed");
    // An error status keeps its own key even if its body broke off early. With other transfer
    // errors the status is not used and the result is "drive.offline".
    if (x.status > 0 && x.status != 200 && (x.rc == CURLE_OK || x.rc == CURLE_PARTIAL_FILE)) {
      if (x.status == 401 || x.status == 403) fail("drive.auth");
      fail("drive.download_failed");
    }
    if (!x.answered()) fail("drive.offline");
    if (x.status == 401 || x.status == 403) fail("drive.auth");
    if (x.status != 200) fail("drive.download_failed");
    // A 200 reply with an empty body never reached the sink, so the file is created here and the
    // target becomes an empty file.
    if (!opened && !open()) fail("drive.write_failed");
    curl_off_t announced = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // announced stays -1 when the reply named no length, and then there is nothing to compare.
    // Otherwise a different byte count rejects the download before the target is touched.
    if (announced >= 0 && static_cast<std::uint64_t>(announced) != written) fail("drive.offline");
    // The data has to be on disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd) != 0) fail("drive.write_failed");
    const int closing = fd;
    // Cleared before closing, so that discard does not close the descriptor a second time if close
    // reports an error.
    fd = -1;
    if (::close(closing) != 0) fail("drive.write_failed");
    // The rename replaces the target in one step, so a reader finds either the old file or the
    // complete new one.
    if (::renameat(dir, part.c_str(), dir, target.name.c_str()) != 0) fail("drive.write_failed");
    opened = false;
    (void)::fsync(dir);
  } catch (...) {
    discard();
    throw;
  }
}

}  // namespace vorn::host::backup
