/*
 * Holds one WebSocket to the server open for as long as it is wanted and passes its notices on.
 * The public methods only post to a private io_context whose single thread runs all of Inner, so
 * Inner's state needs no lock and the callbacks in Deps run on that thread. connect() starts the
 * coroutine run(), which opens a socket and reads until it fails; send() queues text for
 * writeAll(). After each co_await the state may have changed, so the code compares its own socket
 * with the current one before acting. Lost connections lead to a timed retry.
 */
#include "online/live_channel.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cmath>
#include <deque>
#include <future>
#include <random>

namespace vorn::host::online {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::use_awaitable;
using nlohmann::json;

namespace {

constexpr const char* kLivePath = "/api/app/v1/sync/live";

struct Target {
  bool secure = false;
  std::string host;
  std::string port;
};

// The origin's scheme, host and port, parsed; throws std::runtime_error for anything else.
Target targetOf(const std::string& origin) {
  // The handle is owned by the unique_ptr, so the throws below do not leak it.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, origin.c_str(), 0) != CURLUE_OK)
    throw std::runtime_error("live: bad origin");
  // Copies one part out of curl's own allocation and frees that; a part the origin lacks counts as
  // a bad origin.
  auto part = [&](CURLUPart which, unsigned flags) {
    char* value = nullptr;
    if (curl_url_get(url.get(), which, &value, flags) != CURLUE_OK)
      throw std::runtime_error("live: bad origin");
    std::string out(value);
    curl_free(value);
    return out;
  };
  Target t;
  const std::string scheme = part(CURLUPART_SCHEME, 0);
  if (scheme != "http" && scheme != "https") throw std::runtime_error("live: bad origin");
  t.secure = scheme == "https";
  t.host = part(CURLUPART_HOST, 0);
  // When the origin names no port, curl supplies the scheme's default, so port is filled in either
  // way.
  t.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  // The resolver wants an IPv6 host without its brackets; open() puts them back for the Host
  // header.
  if (!t.host.empty() && t.host.front() == '[') t.host = t.host.substr(1, t.host.size() - 2);
  return t;
}

// One socket, plain or over TLS, behind the few steps the channel takes.
class LiveSocket {
 public:
  virtual ~LiveSocket() = default;
  virtual asio::awaitable<void> open(const Target& target, const std::string& token,
                                     std::chrono::milliseconds limit) = 0;
  // One whole message: whether it was text, and its bytes. Throws when the socket closes.
  virtual asio::awaitable<std::pair<bool, std::string>> read() = 0;
  // The text is not copied, so it must stay alive until the write completes.
  virtual asio::awaitable<void> write(const std::string& text) = 0;
  virtual asio::awaitable<void> close(std::uint16_t code, const std::string& reason) = 0;
  virtual int closeCode() const = 0;
  // Closes at once, without the closing handshake; operations still under way end with an error.
  virtual void tearDown() = 0;
};

// Used with a plain tcp_stream and with an ssl_stream around one. The websocket steps are the same
// for both; only the TLS part of open() differs.
template <class Stream>
class Socket final : public LiveSocket {
 public:
  template <class... Args>
  explicit Socket(Args&&... args) : ws_(std::forward<Args>(args)...) {}

  asio::awaitable<void> open(const Target& target, const std::string& token,
                             std::chrono::milliseconds limit) override {
    auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::resolver resolver(executor);
    auto& tcp = beast::get_lowest_layer(ws_);
    // One deadline for the TCP connect and the TLS handshake together; the time spent resolving
    // the name counts against it.
    tcp.expires_after(limit);
    const auto found = co_await resolver.async_resolve(target.host, target.port, use_awaitable);
    co_await tcp.async_connect(found, use_awaitable);
    if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
      auto& tls = ws_.next_layer();
      // The server name has to be set before the handshake, since it travels in the first TLS
      // message and a server with several hosts picks its certificate by it.
      if (!SSL_set_tlsext_host_name(tls.native_handle(), target.host.c_str()))
        throw std::runtime_error("live: no server name");
      // verify_peer alone checks the certificate chain; this also requires the certificate to be
      // issued for this host.
      tls.set_verify_callback(asio::ssl::host_name_verification(target.host));
      co_await tls.async_handshake(asio::ssl::stream_base::client, use_awaitable);
    }
    // From here the websocket layer keeps its own timeouts, and a deadline left on the TCP stream
    // would cut a healthy connection.
    tcp.expires_never();
    websocket::stream_base::timeout t{};
    // This limit covers the opening handshake and later the closing one. Idle timeout and
    // automatic pings are off because Inner watches for silence itself, with its own "ping" text.
    t.handshake_timeout = limit;
    t.idle_timeout = websocket::stream_base::none();
    t.keep_alive_pings = false;
    ws_.set_option(t);
    ws_.set_option(websocket::stream_base::decorator([token](websocket::request_type& req) {
      req.set(beast::http::field::authorization, "Bearer " + token);
    }));
    // (Named before the await: temporaries inside a co_await expression are not safe with
    // every compiler we build with.)
    std::string hostHeader =
        target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host;
    // The port is named only when it is not the scheme's default: a secure target on 443 sends the
    // bare host, on 8443 it adds ":8443".
    if (target.port != (target.secure ? "443" : "80")) hostHeader += ":" + target.port;
    co_await ws_.async_handshake(hostHeader, kLivePath, use_awaitable);
  }

  asio::awaitable<std::pair<bool, std::string>> read() override {
    beast::flat_buffer buffer;
    co_await ws_.async_read(buffer, use_awaitable);
    std::pair<bool, std::string> message{ws_.got_text(), beast::buffers_to_string(buffer.data())};
    co_return message;
  }

  asio::awaitable<void> write(const std::string& text) override {
    ws_.text(true);
    co_await ws_.async_write(asio::buffer(text), use_awaitable);
  }

  asio::awaitable<void> close(std::uint16_t code, const std::string& reason) override {
    const websocket::close_reason why(static_cast<websocket::close_code>(code), reason);
    co_await ws_.async_close(why, use_awaitable);
  }

  // The code from the peer's close frame; it has meaning only after a read has failed because of
  // that frame.
  int closeCode() const override { return ws_.reason().code; }

  void tearDown() override {
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  websocket::stream<Stream> ws_;
};

// A factor between 0.5 and 1.5, so that many clients cut off at the same moment do not all return
// together.
double randomJitter() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.5, 1.5)(gen);
}

}  // namespace

// Coroutines and timer handlers hold a shared_ptr to this, so it outlives whatever is still under
// way.
struct LiveChannel::Inner : std::enable_shared_from_this<Inner> {
  Inner(asio::io_context& io, Deps d, std::atomic<bool>& flag)
      : io(io),
        deps(std::move(d)),
        openFlag(flag),
        retryTimer(io),
        quietTimer(io),
        replyTimer(io),
        tls(asio::ssl::context::tls_client) {
    tls.set_default_verify_paths();
    tls.set_verify_mode(asio::ssl::verify_peer);
  }

  asio::io_context& io;
  Deps deps;
  std::atomic<bool>& openFlag;
  asio::steady_timer retryTimer, quietTimer, replyTimer;
  asio::ssl::context tls;

  bool wanted = false;
  // Failed attempts since the last "hello" or stop(); sets the back-off.
  int tries = 0;
  // True from connect() until open() has succeeded or failed, so start() and the retry timer do
  // not begin a second attempt.
  bool connecting = false;
  bool retryPending = false;
  bool replyRunning = false;
  // True while a writeAll() runs. A websocket stream allows only one write at a time, so send()
  // must not start another.
  bool writing = false;
  std::shared_ptr<LiveSocket> socket;  // the open socket, if any
  std::deque<std::string> outbox;
  // Raised by each connect(); an attempt that finds a newer number when it finishes gives up its
  // socket.
  std::uint64_t generation = 0;

  void setOpen(bool now) {
    // The exchange yields the former value, so openChanged is called only on a real change and
    // repeated calls are harmless.
    if (openFlag.exchange(now) != now && deps.openChanged) deps.openChanged(now);
  }

  void clearTimers() {
    quietTimer.cancel();
    replyTimer.cancel();
    replyRunning = false;
  }

  void start() {
    wanted = true;
    if (!socket && !retryPending && !connecting) connect();
  }

  void stop() {
    // Cleared first: an attempt still connecting sees it when it finishes and closes its socket,
    // and retryLater() does nothing.
    wanted = false;
    tries = 0;
    retryTimer.cancel();
    retryPending = false;
    clearTimers();
    outbox.clear();
    // The member is emptied before the close begins, so the read loop in run() finds that its
    // socket is no longer current and leaves without a retry.
    if (auto s = std::exchange(socket, nullptr)) closeAndForget(s, 1000, "bye");
    setOpen(false);
  }

  void head() {
    if (socket) send(R"({"t":"head"})");
  }

  void connect() {
    connecting = true;
    const std::uint64_t gen = ++generation;
    asio::co_spawn(io, run(shared_from_this(), gen), asio::detached);
  }

  // Static, with self held in the coroutine frame, so that the object stays alive across each
  // await.
  static asio::awaitable<void> run(std::shared_ptr<Inner> self, std::uint64_t gen) {
    std::string token;
    Target target;
    // Token and origin are asked for anew on each attempt, so a renewed token is picked up. If
    // either throws, it counts as a failed try.
    try {
      token = self->deps.accessToken();
      target = targetOf(self->deps.origin());
    } catch (...) {
      self->connecting = false;
      self->retryLater();
      co_return;
    }
    std::shared_ptr<LiveSocket> sock;
    if (target.secure)
      sock = std::make_shared<Socket<beast::ssl_stream<beast::tcp_stream>>>(self->io, self->tls);
    else
      sock = std::make_shared<Socket<beast::tcp_stream>>(self->io);
    try {
      co_await sock->open(target, token, self->deps.timings.connectLimit);
    } catch (...) {
      self->connecting = false;
      self->retryLater();
      co_return;
    }
    self->connecting = false;
    // While the socket was opening, stop() may have run or a newer attempt may have begun; the
    // fresh socket is then closed politely instead of being put to use.
    if (!self->wanted || gen != self->generation || self->socket) {
      self->closeAndForget(sock, 1000, "bye");
      co_return;
    }
    self->socket = sock;
    self->setOpen(true);
    self->restartQuiet();
    for (;;) {
      std::pair<bool, std::string> message;
      try {
        message = co_await sock->read();
      } catch (...) {
        break;
      }
      if (self->socket != sock) co_return;
      self->onMessage(message.first, message.second);
    }
    if (self->socket != sock) co_return;  // stopped or dropped: handled there
    // Only a socket that ended by itself gets here, so this path does the clean-up and chooses the
    // retry.
    self->socket = nullptr;
    self->clearTimers();
    self->outbox.clear();
    self->setOpen(false);
    if (sock->closeCode() == 4001)
      self->retryAfterReplaced();
    else
      self->retryLater();
  }

  void onMessage(bool text, const std::string& data) {
    // Whatever arrives, even binary or unreadable, proves that the link is alive, so the timers
    // are reset before the content is judged.
    replyTimer.cancel();
    replyRunning = false;
    restartQuiet();
    if (!text || data == "pong") return;
    const json parsed = json::parse(data, nullptr, false);
    if (!parsed.is_object()) return;
    const json t = parsed.value("t", json());
    const json cursor = parsed.value("cursor", json());
    if (!(t == "hello" || t == "changed" || t == "head")) return;
    // A notice without a finite number as its cursor is dropped.
    if (!cursor.is_number() || !std::isfinite(cursor.get<double>())) return;
    // The back-off is reset by a greeting, not by a mere connect, so a server that accepts and
    // then drops at once still meets growing delays.
    if (t == "hello") tries = 0;
    // Only the two checked values are passed on; other fields of the message stop here.
    if (deps.notice) deps.notice(json{{"t", t}, {"cursor", cursor}});
  }

  void restartQuiet() {
    // Setting a new expiry cancels the wait before it, whose handler then comes with an error and
    // does nothing. The ping therefore goes out only after a full quiet period.
    quietTimer.expires_after(deps.timings.quiet);
    quietTimer.async_wait([self = shared_from_this(), sock = socket](beast::error_code ec) {
      if (!ec && sock && self->socket == sock) self->send("ping");
    });
  }

  void send(std::string text) {
    if (!socket) return;
    // The timer runs from the oldest unanswered message; later sends do not extend it, or a steady
    // sender would never notice a dead link.
    if (!replyRunning) {
      replyRunning = true;
      replyTimer.expires_after(deps.timings.reply);
      replyTimer.async_wait([self = shared_from_this(), sock = socket](beast::error_code ec) {
        if (!ec && self->socket == sock) self->drop(sock);
      });
    }
    outbox.push_back(std::move(text));
    // A writer already running picks up the new text on its next turn, which also keeps the
    // messages in order.
    if (!writing) asio::co_spawn(io, writeAll(shared_from_this(), socket), asio::detached);
  }

  static asio::awaitable<void> writeAll(std::shared_ptr<Inner> self,
                                        std::shared_ptr<LiveSocket> sock) {
    self->writing = true;
    while (!self->outbox.empty() && self->socket == sock) {
      // Taken out of the queue before the await, because stop() or drop() may clear the outbox
      // meanwhile; the frame keeps the text alive for the write.
      std::string text = std::move(self->outbox.front());
      self->outbox.pop_front();
      try {
        co_await sock->write(text);
      } catch (...) {
        // Cleared before drop(), because closeAndForget() tears the socket down without a close
        // frame while writing is set.
        self->writing = false;
        if (self->socket == sock) self->drop(sock);
        co_return;
      }
    }
    self->writing = false;
  }

  // No answer in time, or a send failed: close with 4000 and connect again with back-off.
  void drop(const std::shared_ptr<LiveSocket>& sock) {
    // Emptied first, so the read loop still waiting on this socket leaves the clean-up and the
    // retry to this method.
    socket = nullptr;
    clearTimers();
    outbox.clear();
    closeAndForget(sock, 4000, "no answer");
    setOpen(false);
    retryLater();
  }

  void closeAndForget(std::shared_ptr<LiveSocket> sock, std::uint16_t code, std::string reason) {
    // A close waits for the server's answer within the handshake limit; the socket is torn
    // down whatever happens. A write still under way cannot be joined by a close frame.
    if (writing) {
      sock->tearDown();
      return;
    }
    asio::co_spawn(
        io,
        [sock, code, reason]() -> asio::awaitable<void> {
          try {
            co_await sock->close(code, reason);
          } catch (...) {
          }
          sock->tearDown();
        },
        asio::detached);
  }

  void retryLater() {
    if (!wanted || retryPending) return;
    // The delay doubles with each try. With a base of 1000 ms and a maximum of 30000 ms, tries 3
    // gives 8000, and tries 5 gives 32000, capped to 30000; a factor of 0.5 makes that 15000. The
    // factor comes after the cap, so a delay may exceed the maximum. The exponent stops at 30 to
    // keep the power bounded.
    const double base =
        static_cast<double>(deps.timings.retryBase.count()) * std::pow(2.0, std::min(tries, 30));
    const double capped = std::min(base, static_cast<double>(deps.timings.retryMax.count()));
    tries += 1;
    const double factor = deps.jitter ? deps.jitter() : randomJitter();
    scheduleRetry(
        std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(capped * factor))));
  }

  // The server replaced this connection (4001): connect again soon, without counting a try.
  void retryAfterReplaced() {
    if (!wanted || retryPending) return;
    scheduleRetry(deps.timings.afterReplaced);
  }

  void scheduleRetry(std::chrono::milliseconds delay) {
    retryPending = true;
    retryTimer.expires_after(delay);
    retryTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
      // Cancelled by stop(), which has already reset retryPending.
      if (ec) return;
      self->retryPending = false;
      if (self->wanted && !self->socket && !self->connecting) self->connect();
    });
  }
};

// The work guard keeps run() from returning while nothing is queued, so the thread is there for
// later posts.
LiveChannel::LiveChannel(Deps deps) : inner_(std::make_shared<Inner>(io_, std::move(deps), open_)) {
  thread_ = std::thread([this] {
    auto guard = asio::make_work_guard(io_);
    io_.run();
  });
}

// Must not run on the channel's own thread, for instance from a callback: it waits for a handler
// that only this thread can run. It takes about 200 ms even when no socket is open.
LiveChannel::~LiveChannel() {
  asio::post(io_, [inner = inner_] { inner->stop(); });
  // Let the close frame go out, then end the thread whatever the server does.
  asio::steady_timer last(io_);
  // The handlers refer to this promise and the timer by reference; both stay valid because the
  // destructor waits for the promise and then joins the thread.
  std::promise<void> closed;
  asio::post(io_, [this, &last, &closed] {
    last.expires_after(std::chrono::milliseconds(200));
    last.async_wait([this, &closed](beast::error_code) {
      // Ends run() in spite of the work guard and of a close still waiting for its answer.
      io_.stop();
      closed.set_value();
    });
  });
  closed.get_future().wait();
  if (thread_.joinable()) thread_.join();
  // Handlers still queued hold the inner state; they are destroyed with the io_context.
}

// Returns at once; the connection is made later on the channel's thread. Posts run in the order
// they were made, so stop() followed by start() leaves the channel wanted.
void LiveChannel::start() {
  asio::post(io_, [inner = inner_] { inner->start(); });
}
void LiveChannel::stop() {
  asio::post(io_, [inner = inner_] { inner->stop(); });
}
void LiveChannel::head() {
  asio::post(io_, [inner = inner_] { inner->head(); });
}

std::string LiveChannel::liveAddress(const std::string& origin) {
  std::string address = origin;
  // Replacing just the first four letters serves both schemes, as the s of https stays: "http"
  // becomes "ws" and "https" becomes "wss". Trailing slashes are then removed because the path
  // begins with one.
  if (address.rfind("http", 0) == 0) address.replace(0, 4, "ws");
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address + kLivePath;
}

}  // namespace vorn::host::online
