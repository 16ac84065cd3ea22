/*
 * Serves one HTTP redirect on the loopback interface from a background thread. listen() ends the
 * previous run, binds a port the kernel picks, builds the expected state from that port and the
 * token, and moves socket, deadline and stop flag into the thread. The thread takes one connection
 * at a time, checks its request line, replies, and on a match calls the delivery and then the
 * focus callback. lock_ is held while the thread is joined, so what runs on the thread must not
 * need it; the waiting service and the focus callback have waitLock_ instead.
 */
#include "account/sign_in_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/call.hpp"

namespace vorn::host {

namespace account {

namespace {

constexpr std::size_t kMaxRequest = 8192;
constexpr int kSocketTimeoutMs = 3000;
// Pause between polls of the non-blocking accept; it bounds how late an idle loop notices the stop
// flag or the deadline.
constexpr auto kIdle = std::chrono::milliseconds(25);

bool tokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rebuilds each code point, because the bit pattern of the bytes alone does not show overlong
// forms or surrogates. For C3 A9 the length is 2, the mask 0x1F leaves 3, and (3 << 6) | 0x29
// gives U+00E9.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
    if (len == 0 || i + len > s.size()) return false;
    std::uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 2) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Each length must be the shortest that fits: C0 80 has the shape of a two-byte sequence but
    // yields 0, below 0x80, and is refused.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

// "%XX" a byte, "+" a space; none for a broken escape or a result that is not UTF-8.
std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      // Both digits must exist before they are read: "%4" at the end of the text is refused, while
      // "%41" gives 4 * 16 + 1 = 65, "A".
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = hexValue(s[i + 1]);
      const int lo = hexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (s[i] == '+') {
      out.push_back(' ');
    } else {
      out.push_back(s[i]);
    }
  }
  // Checked on the finished text, since one character may be spread over several escapes, as in
  // "%C3%A9".
  if (!validUtf8(out)) return std::nullopt;
  return out;
}

// Malformed UTF-8 sequences become U+FFFD, as a lossy decoding does.
std::string lossyUtf8(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      std::size_t want = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      // A broken sequence is skipped one byte at a time, so E2 82 followed by "x" becomes two
      // replacement characters and then "x".
      if (want && i + want <= s.size() && validUtf8(s.substr(i, want))) {
        len = want;
      } else {
        out += "\xEF\xBF\xBD";
        ++i;
        continue;
      }
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

std::string page(bool accepted) {
  // Each row has 11 cells, matching repeat(11,12px) in the style; a row of another length would
  // shift the cells after it. The letters b and e are used as class names.
  static const char* rows[] = {".b.......b.", "..b.....b..", "..bbbbbbb..",
                               ".bbbbbbbbb.", "bbeebbbeebb", "bbeebbbeebb",
                               "bbbbbbbbbbb", ".bbb.b.bbb.", "..b.....b.."};
  std::string head =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>VORN POS</title><style>"
      "body{margin:0;min-height:100vh;display:flex;flex-direction:column;align-items:center;"
      "justify-content:center;text-align:center;background:#0E1220;color:#EAF0FA;"
      "font:16px system-ui,-apple-system,'Segoe UI',Roboto,sans-serif}"
      "p{color:#9AA6BD}h1{margin:16px 0 8px}h1 span{color:#4DAAF9}"
      ".f{display:grid;grid-template-columns:repeat(11,12px);gap:2px}"
      ".f i{width:12px;height:12px;display:block}"
      ".f .b,.f .e{opacity:0;animation:in .3s forwards}"
      ".f .b{background:#EAF0FA}.f .e{background:#0E1220}"
      "@keyframes in{to{opacity:1}}"
      "@media (prefers-reduced-motion:reduce){.f .b,.f .e{animation:none;opacity:1}}"
      "</style></head><body>";
  if (!accepted) return head + "<p>Not found.</p></body></html>";
  std::string figure = "<div class=\"f\" aria-hidden=\"true\">";
  // Counts filled cells only, so they appear one after another at 150, 180, 210 ms and so on; a
  // "." still emits an element to hold its place in the grid.
  int k = 0;
  for (const char* row : rows) {
    for (const char* c = row; *c; ++c) {
      if (*c == '.') {
        figure += "<i></i>";
      } else {
        figure += std::string("<i class=\"") + *c +
                  "\" style=\"animation-delay:" + std::to_string(150 + 30 * k) + "ms\"></i>";
        ++k;
      }
    }
  }
  figure += "</div>";
  return head + figure +
         "<h1>VORN <span>POS</span></h1><p>You can close this tab and return to VORN POS.</p>"
         "</body></html>";
}

// send() may take only part of the data, so the rest is sent again until none is left.
// MSG_NOSIGNAL turns a connection closed by the browser into an error instead of a SIGPIPE. An
// error or timeout drops the rest silently.
void sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Returns whatever arrived before the blank line, the end of the stream, an error or a timeout.
// The size is tested before each read, so the result can pass kMaxRequest by up to 1023 bytes.
std::string readRequest(int fd) {
  std::string data;
  char piece[1024];
  while (data.size() < kMaxRequest && data.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = ::recv(fd, piece, sizeof piece, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(piece, static_cast<std::size_t>(n));
  }
  return data;
}

// Everything the thread needs, held by value or shared pointer, so it never touches
// OauthListenerState directly. runOauthListener() closes the socket; the stop flag is shared with
// Running.
struct ListenerContext {
  int socket = -1;
  std::string expected;
  std::shared_ptr<std::atomic<bool>> stop;
  std::chrono::steady_clock::time_point deadline;
  OauthListenerState::Delivery deliver;
  std::shared_ptr<std::function<void()>> focusMain;
};

void runOauthListener(ListenerContext ctx) {
  while (!ctx.stop->load()) {
    if (std::chrono::steady_clock::now() >= ctx.deadline) break;
    sockaddr_storage peer{};
    socklen_t peerLen = sizeof peer;
    const int fd = ::accept(ctx.socket, reinterpret_cast<sockaddr*>(&peer), &peerLen);
    if (fd < 0) {
      std::this_thread::sleep_for(kIdle);
      continue;
    }
    if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) {
      ::close(fd);
      std::this_thread::sleep_for(kIdle);
      continue;
    }
    const int flags = ::fcntl(fd, F_GETFL, 0);
    // The timeouts below only matter on a blocking socket; on a non-blocking one recv() could fail
    // at once, before the request has arrived.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv{kSocketTimeoutMs / 1000, (kSocketTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const std::string request = lossyUtf8(readRequest(fd));
    const std::optional<std::string> query = acceptedQuery(request, ctx.expected);
    // The reply goes out before the delivery, so the browser does not wait for the service's work.
    sendAll(fd, listenerReply(query.has_value()));
    if (!query) {
      ::close(fd);
      continue;
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    // A stop requested while this request was being handled wins over the match, and the query is
    // not delivered.
    if (ctx.stop->load()) break;
    // Runs on this thread, so the callback must not call listen() or stop(): they would join the
    // thread from within itself.
    if (ctx.deliver) ctx.deliver(*query);
    if (ctx.focusMain && *ctx.focusMain) (*ctx.focusMain)();
    break;
  }
  ::close(ctx.socket);
}

std::string systemError(int code) { return std::strerror(code); }

}  // namespace

bool validStateToken(std::string_view token) {
  if (token.size() < 16 || token.size() > 128) return false;
  for (char c : token)
    if (!tokenChar(c)) return false;
  return true;
}

// Port 49152 and token T give "vp1.49152.T", which ties a redirect to this listener as well as to
// its token.
std::string expectedState(std::uint16_t port, std::string_view token) {
  return "vp1." + std::to_string(port) + "." + std::string(token);
}

std::optional<std::string> acceptedQuery(std::string_view request, std::string_view expected) {
  const std::size_t end = request.find("\r\n");
  const std::string_view line = end == std::string_view::npos ? request : request.substr(0, end);
  if (line.empty()) return std::nullopt;
  const std::size_t a = line.find(' ');
  if (a == std::string_view::npos) return std::nullopt;
  const std::size_t b = line.find(' ', a + 1);
  // Exactly two spaces are allowed. In "GET /callback?a=1 HTTP/1.1" they are at 3 and 17, so the
  // target is the 17 - 3 - 1 = 13 characters from index 4.
  if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos)
    return std::nullopt;
  const std::string_view method = line.substr(0, a);
  const std::string_view target = line.substr(a + 1, b - a - 1);
  const std::string_view version = line.substr(b + 1);
  if (method != "GET" || target.empty() || version.substr(0, 7) != "HTTP/1.") return std::nullopt;
  const std::size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  if (target.substr(0, q) != "/callback") return std::nullopt;
  const std::string_view query = target.substr(q + 1);
  if (query.empty()) return std::nullopt;
  std::optional<std::string_view> state;
  std::size_t from = 0;
  while (true) {
    const std::size_t amp = query.find('&', from);
    const std::string_view part =
        query.substr(from, amp == std::string_view::npos ? std::string_view::npos : amp - from);
    if (part.substr(0, 6) == "state=") {
      // A repeated state refuses the whole request, so there is no choice between two values.
      // Parts are compared from their first character, so "xstate=" does not count.
      if (state) return std::nullopt;
      state = part.substr(6);
    }
    if (amp == std::string_view::npos) break;
    from = amp + 1;
  }
  if (!state) return std::nullopt;
  const std::optional<std::string> decoded = percentDecode(*state);
  if (!decoded || *decoded != expected) return std::nullopt;
  // Returned still percent-encoded, and as a copy because the view points into the caller's
  // request.
  return std::string(query);
}

std::string listenerReply(bool accepted) {
  const std::string body = page(accepted);
  std::string reply = accepted ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
  reply +=
      "Content-Type: text/html; charset=utf-8\r\n"
      "Content-Length: " +
      std::to_string(body.size()) +
      "\r\n"
      "Cache-Control: no-store\r\n"
      "Referrer-Policy: no-referrer\r\n"
      "X-Content-Type-Options: nosniff\r\n"
      "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
      "Connection: close\r\n\r\n";
  return reply + body;
}

}  // namespace account

// The thread must be joined before running_ is destroyed; destroying a joinable std::thread
// terminates the process.
OauthListenerState::~OauthListenerState() { stop(); }

// The caller holds lock_. The join lasts until the loop next sees the flag, which includes any
// request or delivery in progress.
void OauthListenerState::stopLocked() {
  if (!running_) return;
  running_->stop->store(true);
  if (running_->thread.joinable()) running_->thread.join();
  running_.reset();
}

void OauthListenerState::stop() {
  std::lock_guard g(lock_);
  stopLocked();
}

std::uint16_t OauthListenerState::listen(const std::string& stateToken, Delivery deliver) {
  std::lock_guard g(lock_);
  stopLocked();
  if (!account::validStateToken(stateToken)) throw CommandFailure(account::kInvalidSignInState);
  const auto failed = [](int code) {
    return CommandFailure("Could not start the sign-in listener (" + account::systemError(code) +
                          ").");
  };
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw failed(errno);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname() below writes the chosen one back into
  // addr.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0 ||
      flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved first, because close() may change errno.
    const int code = errno;
    ::close(fd);
    throw failed(code);
  }
  const std::uint16_t port = ntohs(addr.sin_port);
  account::ListenerContext ctx;
  ctx.socket = fd;
  ctx.expected = account::expectedState(port, stateToken);
  ctx.stop = std::make_shared<std::atomic<bool>>(false);
  ctx.deadline = std::chrono::steady_clock::now() + life_;
  ctx.deliver = std::move(deliver);
  {
    // Takes the callback set at this moment; a later setFocusMain() affects only listeners started
    // after it.
    std::lock_guard w(waitLock_);
    ctx.focusMain = focusMain_;
  }
  // Copies the stop flag before ctx is moved into the thread. running_ is set only once the thread
  // exists, so a failed start leaves no listener recorded.
  Running next{ctx.stop, {}};
  try {
    next.thread = std::thread([ctx = std::move(ctx)]() mutable {
      pthread_setname_np(pthread_self(), "oauth-listener");
      account::runOauthListener(std::move(ctx));
    });
  } catch (const std::system_error& e) {
    ::close(fd);
    throw CommandFailure("Could not start the sign-in listener (" + std::string(e.what()) + ").");
  }
  running_ = std::move(next);
  return port;
}

void OauthListenerState::awaitRedirect(std::optional<std::string> stateToken, Delivery deliver) {
  std::lock_guard g(waitLock_);
  waitingToken_ = std::move(stateToken);
  // Without a token the delivery is cleared too, which releases whatever the callback had
  // captured.
  waiting_ = waitingToken_ ? std::move(deliver) : nullptr;
}

void OauthListenerState::deliverToWaiting(const std::string& stateToken, const std::string& query) {
  Delivery deliver;
  {
    std::lock_guard g(waitLock_);
    if (!waitingToken_ || *waitingToken_ != stateToken) return;
    // Copied under the lock and called after it is released, so the callback may call
    // awaitRedirect() itself without deadlock. The registration stays in place afterwards.
    deliver = waiting_;
  }
  if (deliver) deliver(query);
}

void OauthListenerState::setFocusMain(std::function<void()> focus) {
  std::lock_guard g(waitLock_);
  focusMain_ = std::make_shared<std::function<void()>>(std::move(focus));
}

}  // namespace vorn::host
