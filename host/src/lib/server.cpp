/*
 * Serves the pages over HTTP and WebSocket on the loopback address. Each connection gets its own
 * strand and a session coroutine, which refuses foreign hosts and origins, then picks a route and,
 * outside the assets and the code exchange, demands an invoke key. A command call is handed to the
 * bridge with a reply object, and the session sleeps until some thread fills it. An upgraded
 * connection becomes a page socket, which joins a hub so that broadcasts can find it. Code on
 * other threads reaches a socket or a reply timer only by posting to its strand.
 */
#include "lib/server.hpp"

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast.hpp>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "lib/assets.hpp"
#include "lib/bridge.hpp"
#include "lib/config.hpp"
#include "lib/page_storage.hpp"
#include "lib/request_head.hpp"
#include "lib/schemes.hpp"
#include "lib/states.hpp"
#include "lib/tokens.hpp"

namespace vorn::host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Response = http::response<http::string_body>;

namespace {

constexpr auto kReadTimeout = std::chrono::seconds(30);
constexpr auto kWriteTimeout = std::chrono::seconds(30);
constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr std::size_t kStorageBodyLimit = 4 * 1024 * 1024;
constexpr std::size_t kEventMessageLimit = 1 * 1024 * 1024;
constexpr std::size_t kWorkerMessageLimit = 64 * 1024 * 1024;
constexpr std::string_view kProtocol = "vorn.v1";

Response textResponse(http::status status, std::string text, unsigned version) {
  Response res{status, version};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.body() = std::move(text);
  res.prepare_payload();
  return res;
}

// The parser's request carries a string body, while the accept is given one without a body, so the
// fields are copied over. set() replaces a field of the same name, so of a repeated header only
// the last value survives.
http::request<http::empty_body> upgradeRequest(const http::request_header<>& header) {
  http::request<http::empty_body> req{header.method(), header.target(), header.version()};
  for (auto& f : header) req.set(f.name_string(), f.value());
  return req;
}

// The view points into the header and must not outlive it. A missing field and an empty one both
// give an empty view.
std::string_view headerText(const http::request_header<>& h, http::field f) {
  auto it = h.find(f);
  return it == h.end() ? std::string_view() : std::string_view(it->value().data(), it->value().size());
}

// One WebSocket of a page: reads messages in a loop and writes with one outstanding write
// and a queue. Subclasses handle the messages. Lives on its socket's strand.
class PageSocket : public std::enable_shared_from_this<PageSocket> {
 public:
  PageSocket(websocket::stream<beast::tcp_stream> ws, std::string label)
      : ws_(std::move(ws)), label_(std::move(label)) {}
  virtual ~PageSocket() = default;

  const std::string& label() const { return label_; }

  // Callable from any thread, since the queue is touched only in the posted job. The message being
  // written stays at the front until its write ends, so a size of 1 means the socket was idle and
  // a write must be started; a second message makes it 2 and just waits its turn.
  void send(std::shared_ptr<const std::string> data, bool binary) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), data, binary] {
      self->queue_.push_back({data, binary});
      if (self->queue_.size() == 1) self->writeNext();
    });
  }

  // Runs for the whole life of the connection. The caller must hold a shared pointer to this
  // socket until it returns. A failed handshake returns before opened(), so closed() runs only for
  // a socket that was opened.
  asio::awaitable<void> run(http::request<http::empty_body> req, std::size_t messageLimit) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(messageLimit);
    // A browser accepts only a subprotocol that it offered itself, so the page has to offer this
    // name next to its key; the key is not sent back.
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(http::field::sec_websocket_protocol, std::string(kProtocol));
    }));
    beast::error_code ec;
    co_await ws_.async_accept(req, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    opened();
    beast::flat_buffer buffer;
    for (;;) {
      co_await ws_.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
      // A normal close by the page arrives as an error too and ends the loop the same way.
      if (ec) break;
      std::string data = beast::buffers_to_string(buffer.data());
      buffer.consume(buffer.size());
      handle(std::move(data), ws_.got_binary());
    }
    closed();
  }

 protected:
  virtual void opened() = 0;
  virtual void handle(std::string data, bool binary) = 0;
  virtual void closed() = 0;

 private:
  // The text is shared, so one broadcast to many sockets keeps a single copy alive until the last
  // write is done.
  struct Outgoing {
    std::shared_ptr<const std::string> data;
    bool binary;
  };

  // Needs a non-empty queue and no write under way, because a WebSocket stream allows one
  // outstanding write at a time. The buffer points into the front entry's string, which is why the
  // entry is popped only in the completion handler.
  void writeNext() {
    ws_.binary(queue_.front().binary);
    ws_.async_write(asio::buffer(*queue_.front().data), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        // The connection is broken, so waiting messages are dropped. The read loop in run() sees
        // its own error and takes the socket out of its hub.
        self->queue_.clear();
        return;
      }
      self->queue_.pop_front();
      if (!self->queue_.empty()) self->writeNext();
    });
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::string label_;
  std::deque<Outgoing> queue_;  // on the socket's strand
};

// The open sockets of one kind. Broadcasts copy the list under the lock and send outside it.
template <class Session>
class SocketHub {
 public:
  void join(const std::shared_ptr<Session>& s) {
    std::lock_guard g(lock_);
    sessions_.push_back(s);
  }
  // Also sweeps out entries whose socket has already been destroyed.
  void leave(const Session* s) {
    std::lock_guard g(lock_);
    std::erase_if(sessions_, [&](const std::weak_ptr<Session>& w) {
      auto p = w.lock();
      return !p || p.get() == s;
    });
  }
  // The strong pointers keep each socket alive while the caller sends, even if it leaves the hub
  // in the meantime.
  std::vector<std::shared_ptr<Session>> snapshot() {
    std::vector<std::shared_ptr<Session>> out;
    std::lock_guard g(lock_);
    for (auto& w : sessions_)
      if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
  }

 private:
  std::mutex lock_;
  // Weak, so that the hub does not keep a closed connection's socket alive; its session coroutine
  // owns it.
  std::vector<std::weak_ptr<Session>> sessions_;
};

class EventSession;
using EventHub = SocketHub<EventSession>;

// Declared ahead because EventSession::handle emits through it, while its body needs the complete
// EventSession.
std::size_t deliverEvent(EventHub& hub, const std::string& event, const nlohmann::json& payload,
                         const std::optional<std::string>& target);

// The events channel of one window.
class EventSession : public PageSocket {
 public:
  EventSession(websocket::stream<beast::tcp_stream> ws, std::string label, EventHub& hub,
               const AppConfig& config)
      : PageSocket(std::move(ws), std::move(label)), hub_(hub), config_(config) {}

  // Asked by whichever thread is emitting, while the socket's own strand may be changing the set,
  // hence the lock.
  bool listens(const std::string& event) {
    std::lock_guard g(subsLock_);
    return subscriptions_.count(event) > 0;
  }

 protected:
  // Joining waits until here because shared_from_this() works only once a shared pointer owns the
  // object, which is not yet so in the constructor.
  void opened() override { hub_.join(std::static_pointer_cast<EventSession>(shared_from_this())); }
  void closed() override { hub_.leave(this); }

  // {op: "listen"|"unlisten", event} or {op: "emit"|"emit_to", event, payload[, target]}.
  void handle(std::string text, bool) override {
    // Parsing without exceptions turns malformed text into a discarded value, which is not an
    // object and so fails the first test below.
    auto msg = nlohmann::json::parse(text, nullptr, false);
    if (!msg.is_object() || !msg.contains("op") || !msg["op"].is_string() || !msg.contains("event") ||
        !msg["event"].is_string()) {
      reply({{"error", "malformed event message"}});
      return;
    }
    const std::string op = msg["op"];
    const std::string event = msg["event"];
    const std::string command = "plugin:event|" + op;
    if (op != "listen" && op != "unlisten" && op != "emit" && op != "emit_to") {
      reply({{"error", "unknown event operation " + op}});
      return;
    }
    // Each operation has its own grant: a window may hold "plugin:event|listen" and still be
    // refused "plugin:event|emit".
    if (!config_.allows(label(), command)) {
      reply({{"error", "Command " + command + " not allowed by ACL"}});
      return;
    }
    if (!validEventName(event)) {
      reply({{"error", "invalid event name " + event}});
      return;
    }
    if (op == "listen") {
      std::lock_guard g(subsLock_);
      subscriptions_.insert(event);
    } else if (op == "unlisten") {
      std::lock_guard g(subsLock_);
      subscriptions_.erase(event);
    } else {
      std::optional<std::string> target;
      if (op == "emit_to") {
        if (!msg.contains("target") || !msg["target"].is_string()) {
          reply({{"error", "emit_to needs a target window"}});
          return;
        }
        target = msg["target"].get<std::string>();
      }
      // subsLock_ must not be held here. The sender's own socket is in the hub too, and listens()
      // would lock the same non-recursive mutex again. A sender that listens to the event
      // therefore receives it as well, and a missing payload is sent as null.
      deliverEvent(hub_, event, msg.value("payload", nlohmann::json()), target);
    }
  }

 private:
  void reply(const nlohmann::json& message) { send(std::make_shared<const std::string>(message.dump()), false); }

  EventHub& hub_;
  const AppConfig& config_;
  std::mutex subsLock_;
  std::set<std::string> subscriptions_;
};

// Encodes the message once and queues it on each matching socket. Without a target each listening
// window gets it; with one, the label must match too. The result counts sockets the message was
// queued on, not messages that arrived.
std::size_t deliverEvent(EventHub& hub, const std::string& event, const nlohmann::json& payload,
                         const std::optional<std::string>& target) {
  auto text = std::make_shared<const std::string>(nlohmann::json{{"event", event}, {"payload", payload}}.dump());
  std::size_t sent = 0;
  for (auto& s : hub.snapshot())
    if ((!target || s->label() == *target) && s->listens(event)) {
      s->send(text, false);
      ++sent;
    }
  return sent;
}

class WorkerSession;
using WorkerHub = SocketHub<WorkerSession>;

std::shared_ptr<const std::string> encodeWorkerMessage(const nlohmann::json& message) {
  auto bytes = nlohmann::json::to_msgpack(message);
  return std::make_shared<const std::string>(bytes.begin(), bytes.end());
}

// The data worker's socket of the main page: each binary message is one MessagePack-encoded
// protocol message. A page that connects first gets the manifest and the latest phase.
class WorkerSession : public PageSocket {
 public:
  // order: held while the replay is queued and the socket joins, and by every broadcast,
  // so that the page sees the worker's messages in the order the worker sent them.
  WorkerSession(websocket::stream<beast::tcp_stream> ws, std::string label, WorkerHub& hub, WorkerLink& link,
                std::mutex& order)
      : PageSocket(std::move(ws), std::move(label)), hub_(hub), link_(link), order_(order) {}

 protected:
  void opened() override {
    // The lock covers both joining and queueing the replay. If a broadcast could slip in between,
    // the page would see a newer message before the older replayed ones. It is held only briefly,
    // since send() posts the message and does not wait for the network.
    std::lock_guard g(order_);
    hub_.join(std::static_pointer_cast<WorkerSession>(shared_from_this()));
    for (const auto& message : link_.replay()) send(encodeWorkerMessage(message), true);
  }
  void closed() override { hub_.leave(this); }
  void handle(std::string data, bool binary) override {
    if (!binary) return;
    // Strict and without exceptions: bytes left over after the message, or bytes that do not
    // decode, give a discarded value, which the next test drops without an answer.
    auto message = nlohmann::json::from_msgpack(data, true, false);
    if (!message.is_object()) return;
    link_.post(std::move(message));
  }

 private:
  WorkerHub& hub_;
  WorkerLink& link_;
  std::mutex& order_;
};

// One call's answer, filled from any thread; the session waits on a timer that the answer
// cancels.
class PendingReply : public Responder, public std::enable_shared_from_this<PendingReply> {
 public:
  // The timer never runs out by itself, so only the cancel in finish() wakes the waiting session.
  // Each command must therefore answer its responder, on failure too.
  PendingReply(asio::any_io_executor ex, unsigned version) : timer_(ex), version_(version) {
    timer_.expires_at(asio::steady_timer::time_point::max());
  }

  void json(nlohmann::json value) override {
    Response res{http::status::ok, version_};
    res.set(http::field::content_type, "application/json");
    // Text that is not valid UTF-8 gets replacement characters, where the default handler would
    // throw on the command's thread.
    res.body() = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    finish(std::move(res));
  }
  void bytes(std::string data, std::string contentType) override {
    Response res{http::status::ok, version_};
    res.set(http::field::content_type, contentType);
    res.body() = std::move(data);
    finish(std::move(res));
  }
  void fail(std::string text) override { finish(textResponse(http::status::bad_request, std::move(text), version_)); }

  // The first check catches an answer that came before the wait. An answer that comes just after
  // it is not lost either: finish() posts the cancel to this same strand, where it cannot run
  // until the coroutine has suspended in async_wait.
  asio::awaitable<Response> wait() {
    {
      std::lock_guard g(lock_);
      if (done_) co_return std::move(res_);
    }
    beast::error_code ec;
    co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    std::lock_guard g(lock_);
    co_return std::move(res_);
  }

 private:
  // The first answer wins and later ones are dropped under the lock. The cancel is posted because
  // a timer may not be used from several threads at once, and the captured pointer keeps this
  // object alive until it has run.
  void finish(Response res) {
    {
      std::lock_guard g(lock_);
      if (done_) return;
      done_ = true;
      res_ = std::move(res);
      res_.set(http::field::cache_control, "no-store");
      res_.prepare_payload();
    }
    asio::post(timer_.get_executor(), [self = shared_from_this()] { self->timer_.cancel(); });
  }

  asio::steady_timer timer_;
  unsigned version_;
  std::mutex lock_;
  bool done_ = false;
  Response res_;
};

}  // namespace

struct LoopbackServer::Impl {
  ServerDeps deps;
  asio::io_context ioc;
  asio::thread_pool blocking;
  // Keeps the runtime threads inside run() while there is nothing to do; stop() releases it.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> threads;
  int runtimeThreads;
  tcp::acceptor acceptor{ioc};
  std::uint16_t port = 0;
  std::string hostHeader;
  std::string originText;
  std::string csp;
  EventHub hub;
  WorkerHub workerHub;
  std::mutex workerOrder;

  Impl(ServerDeps d, int rt, int bt) : deps(std::move(d)), blocking(bt), runtimeThreads(rt) {}

  asio::awaitable<void> acceptLoop() {
    for (;;) {
      beast::error_code ec;
      // Each accepted socket gets a strand of its own, so that the handlers of one connection do
      // not run at the same time on several runtime threads, while separate connections can.
      tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(ioc),
                                                          asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        // A closed acceptor ends the loop; another error concerns a single connection attempt, and
        // accepting goes on.
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
        continue;
      }
      auto ex = socket.get_executor();
      asio::co_spawn(ex, session(beast::tcp_stream(std::move(socket))), asio::detached);
    }
  }

  // Refusals that apply to every request: a Host other than ours, a foreign Origin.
  std::optional<Response> refuseForeign(const http::request_header<>& h, unsigned version) {
    auto host = h.find(http::field::host);
    if (host == h.end() || std::string_view(host->value().data(), host->value().size()) != hostHeader)
      return textResponse(http::status::forbidden, "forbidden host", version);
    // A missing Origin passes, because browsers leave it out of ordinary page loads; one that is
    // present must match in full.
    auto origin = h.find(http::field::origin);
    if (origin != h.end() && std::string_view(origin->value().data(), origin->value().size()) != originText)
      return textResponse(http::status::forbidden, "forbidden origin", version);
    return std::nullopt;
  }

  Response assetResponse(const http::request_header<>& h, std::string_view path, unsigned version) {
    std::string p(path);
    if (p == "/") p = "/index.html";
    // With no such asset, the part after the last slash decides: "/orders/12" has no dot there and
    // gets the application's page, while "/lib/app.js" stays a 404.
    const Asset* a = findAsset(p);
    // Client-side routes (no file extension) get the application's page.
    if (!a && p.find('.', p.rfind('/')) == std::string::npos) a = findAsset("/index.html");
    if (!a) return textResponse(http::status::not_found, "not found", version);
    auto inm = h.find(http::field::if_none_match);
    Response res{http::status::ok, version};
    res.set(http::field::etag, std::string(a->etag));
    // The browser may keep a copy but has to ask again each time, which is what makes the etag
    // comparison below useful.
    res.set(http::field::cache_control, "no-cache");
    res.set("Content-Security-Policy", csp);
    res.set("X-Content-Type-Options", "nosniff");
    if (inm != h.end() && std::string_view(inm->value().data(), inm->value().size()) == a->etag) {
      res.result(http::status::not_modified);
      res.prepare_payload();
      return res;
    }
    res.set(http::field::content_type, std::string(a->contentType));
    res.body() = std::string(a->bytes);
    res.prepare_payload();
    return res;
  }

  static Response schemeResponse(SchemeReply r, unsigned version) {
    Response res{static_cast<http::status>(r.status), version};
    for (auto& [k, v] : r.headers) res.set(k, v);
    res.body() = std::move(r.body);
    res.prepare_payload();
    return res;
  }

  asio::awaitable<void> session(beast::tcp_stream stream) {
    // Lives across requests, because a read may already have taken in the first bytes of the next
    // one. The parser, by contrast, is good for one message and is made anew on each pass.
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(kHeaderLimit);
      parser.body_limit(Bridge::kDefaultBodyLimit);
      // Also limits how long a kept-alive connection may sit idle: after 30 seconds without a new
      // request header the read times out and the connection ends.
      stream.expires_after(kReadTimeout);
      beast::error_code ec;
      co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        // A peer that has gone, a cancelled read or a timeout gets no answer. Other errors mean
        // the bytes were not an acceptable request, so a 400 is sent before closing, with HTTP/1.1
        // assumed because no version is known.
        if (ec != http::error::end_of_stream && ec != asio::error::operation_aborted &&
            ec != beast::error::timeout && ec != asio::error::eof && ec != asio::error::connection_reset) {
          stream.expires_after(kWriteTimeout);
          auto res = textResponse(http::status::bad_request, "malformed request", 11);
          res.keep_alive(false);
          co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
        }
        break;
      }
      auto& header = parser.get();
      const unsigned version = header.version();
      bool keepAlive = header.keep_alive();
      std::optional<Response> res;
      // True while body bytes are still unread. A branch that reads the body clears it; if it is
      // still set at the end, the connection is closed after the answer.
      bool bodyPending = !parser.is_done();

      std::string target(header.target());
      std::string path = target.substr(0, target.find('?'));

      if (auto refused = refuseForeign(header, version)) {
        res = std::move(refused);
      } else if (websocket::is_upgrade(header) && path == "/worker" && deps.worker) {
        // The key travels in the subprotocol header because the browser's WebSocket interface lets
        // a page set no Authorization header.
        std::string key = protocolKey(headerText(header, http::field::sec_websocket_protocol));
        auto label = key.empty() ? std::nullopt : deps.tokens->labelOf(key);
        if (!label) {
          res = textResponse(http::status::unauthorized, "missing or invalid invoke key", version);
        } else if (*label != "main") {
          res = textResponse(http::status::forbidden, "only the main window reaches the data worker", version);
        } else {
          // The socket now sets its own timeouts in run(), and the stream's request deadline would
          // cut it off after 30 seconds.
          stream.expires_never();
          auto ws = std::make_shared<WorkerSession>(websocket::stream<beast::tcp_stream>(std::move(stream)), *label,
                                                    workerHub, *deps.worker, workerOrder);
          co_await ws->run(upgradeRequest(header), kWorkerMessageLimit);
          // The stream was moved into the socket, so neither the answer nor the shutdown below may
          // touch it.
          co_return;
        }
      } else if (websocket::is_upgrade(header) && path == "/events") {
        std::string key = protocolKey(headerText(header, http::field::sec_websocket_protocol));
        auto label = key.empty() ? std::nullopt : deps.tokens->labelOf(key);
        if (!label) {
          res = textResponse(http::status::unauthorized, "missing or invalid invoke key", version);
        } else if (!deps.config->allows(*label, "plugin:event|listen")) {
          res = textResponse(http::status::forbidden, "Command plugin:event|listen not allowed by ACL", version);
        } else {
          stream.expires_never();
          auto ws = std::make_shared<EventSession>(websocket::stream<beast::tcp_stream>(std::move(stream)),
                                                   *label, hub, *deps.config);
          co_await ws->run(upgradeRequest(header), kEventMessageLimit);
          co_return;
        }
      } else if (header.method() == http::verb::get && path.rfind("/ipc/", 0) != 0 &&
                 path.rfind("/host/", 0) != 0 && path.rfind("/promo/", 0) != 0 &&
                 path.rfind("/vorn-print", 0) != 0 && path != "/events") {
        // Assets need no key, since the page has to load before it can trade its code for one. The
        // prefixes excluded above fall through to the branches below; a plain GET of "/events"
        // thus asks for a key and then ends as a 404.
        res = assetResponse(header, path, version);
      } else if (header.method() == http::verb::post && path == "/host/session") {
        // This route works without a key because it hands one out: the posted code is redeemed for
        // a key, and the answer names the window label that goes with it.
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
        bodyPending = false;
        if (ec) {
          res = textResponse(http::status::payload_too_large, "request body refused", version);
          keepAlive = false;
        } else {
          auto body = nlohmann::json::parse(parser.get().body(), nullptr, false);
          std::optional<std::string> key;
          if (body.is_object() && body.contains("code") && body["code"].is_string())
            key = deps.tokens->redeem(body["code"].get<std::string>());
          if (!key) {
            res = textResponse(http::status::unauthorized, "the code is not valid or was already used", version);
          } else {
            res.emplace(http::status::ok, version);
            res->set(http::field::content_type, "application/json");
            res->set(http::field::cache_control, "no-store");
            res->body() = nlohmann::json{{"key", *key}, {"label", *deps.tokens->labelOf(*key)}}.dump();
            res->prepare_payload();
          }
        }
      } else {
        // From here on each route needs a valid key, and the window's label comes from that key,
        // not from anything the request claims.
        std::string key = bearerKey(headerText(header, http::field::authorization));
        auto label = key.empty() ? std::nullopt : deps.tokens->labelOf(key);
        if (!label) {
          res = textResponse(http::status::unauthorized, "missing or invalid invoke key", version);
        } else if (header.method() == http::verb::post && path.rfind("/ipc/", 0) == 0) {
          // Drops the five characters of "/ipc/" and decodes the rest, so
          // "/ipc/plugin%3Awindow%7Cdestroy" names "plugin:window|destroy".
          std::string name = percentDecodePath(path.substr(5));
          // Grants are checked before the name is looked up, so a window without the grant gets a
          // 403 whether or not the command exists.
          if (!deps.config->allows(*label, name)) {
            res = textResponse(http::status::forbidden, "Command " + name + " not allowed by ACL", version);
          } else if (!deps.bridge->find(name)) {
            res = textResponse(http::status::not_found, "command " + name + " not found", version);
          } else {
            const std::size_t limit = deps.bridge->bodyLimit(name);
            parser.body_limit(limit);
            // The parser checked the declared length against the default limit when it read
            // the header; the command's own limit is checked here.
            if (parser.content_length() && *parser.content_length() > limit) ec = http::error::body_limit;
            if (bodyPending && !ec) {
              stream.expires_after(kReadTimeout);
              co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
              bodyPending = false;
            }
            if (ec == http::error::body_limit) {
              res = textResponse(http::status::payload_too_large, "ipc.too_large", version);
              keepAlive = false;
            } else if (ec) {
              // The request broke off or timed out, so there is nobody to answer.
              break;
            } else {
              // release() moves the request out of the parser, which leaves the header reference
              // without usable content. The version and the keep-alive choice were copied out
              // earlier for that reason.
              res = co_await invoke(name, *label, parser.release(), version);
#ifdef VORN_TEST_SEAMS
              // Test builds report each call so that windowed tests can see a page at work.
              if (std::getenv("VORN_POS_TRACE_IPC"))
                std::cerr << "ipc " << *label << " " << name << " " << res->result_int() << std::endl;
#endif
            }
          }
        } else if (path == "/host/storage" && (*label == "main" || *label == "customer")) {
          if (header.method() == http::verb::get) {
            res.emplace(http::status::ok, version);
            res->set(http::field::content_type, "application/json");
            res->set(http::field::cache_control, "no-store");
            res->body() = deps.storage->all().dump();
            res->prepare_payload();
          } else if (header.method() == http::verb::post) {
            parser.body_limit(kStorageBodyLimit);
            if (parser.content_length() && *parser.content_length() > kStorageBodyLimit) ec = http::error::body_limit;
            if (bodyPending && !ec) {
              co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
              bodyPending = false;
            }
            if (ec) {
              res = textResponse(http::status::payload_too_large, "storage.too_large", version);
              keepAlive = false;
            } else {
              res = storageUpdate(parser.get().body(), version);
            }
          }
        } else if (header.method() == http::verb::get && path.rfind("/promo/", 0) == 0) {
          // Cuts "/promo" but keeps the slash: "/promo/a.jpg" is passed on as "/a.jpg".
          res = schemeResponse(servePromo(deps.promoFolder, *label, path.substr(6)), version);
        } else if (header.method() == http::verb::get && path.rfind("/vorn-print", 0) == 0) {
          // Eleven characters are "/vorn-print", so "/vorn-print/x" leaves "/x" and the bare path
          // leaves an empty text.
          std::string rest = path.substr(11);
          res = schemeResponse(servePrintPage(deps.states->state<PrintPages>(), *label, rest), version);
        }
        // Reached when the key is valid but no route fits, such as a storage call from a window
        // other than the two allowed, or a method the route does not take.
        if (!res) res = textResponse(http::status::not_found, "not found", version);
      }

      if (bodyPending) keepAlive = false;  // the unread body would be taken for the next request
      res->keep_alive(keepAlive);
      stream.expires_after(kWriteTimeout);
      co_await http::async_write(stream, *res, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || !keepAlive) break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  // Takes an object with an optional "set" of string values and an optional "remove" list of
  // names. All of it is checked before the store is touched, so one wrong entry refuses the whole
  // update and changes nothing.
  Response storageUpdate(const std::string& body, unsigned version) {
    auto msg = nlohmann::json::parse(body, nullptr, false);
    if (!msg.is_object()) return textResponse(http::status::bad_request, "storage.invalid", version);
    nlohmann::json set = msg.value("set", nlohmann::json::object());
    std::vector<std::string> remove;
    if (!set.is_object()) return textResponse(http::status::bad_request, "storage.invalid", version);
    for (auto& [k, v] : set.items())
      if (!v.is_string()) return textResponse(http::status::bad_request, "storage.invalid", version);
    if (msg.contains("remove")) {
      if (!msg["remove"].is_array()) return textResponse(http::status::bad_request, "storage.invalid", version);
      for (auto& k : msg["remove"]) {
        if (!k.is_string()) return textResponse(http::status::bad_request, "storage.invalid", version);
        remove.push_back(k.get<std::string>());
      }
    }
    if (auto ec = deps.storage->update(set, remove))
      return textResponse(http::status::internal_server_error, "storage.write_failed", version);
    Response res{http::status::ok, version};
    res.set(http::field::content_type, "application/json");
    res.body() = "null";
    res.prepare_payload();
    return res;
  }

  asio::awaitable<Response> invoke(std::string name, const std::string& label,
                                   http::request<http::string_body> req, unsigned version) {
    Call call;
    call.name = std::move(name);
    call.label = label;
    for (auto& f : req) {
      std::string n(f.name_string());
      // Header names are case-insensitive in HTTP, so they are stored in lower case for commands
      // to look up. If a header is repeated, the last value stays.
      for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      call.headers[n] = std::string(f.value());
    }
    auto ct = req.find(http::field::content_type);
    std::string_view contentType = ct == req.end() ? std::string_view() : std::string_view(ct->value().data(), ct->value().size());
    // Comparing 16 characters lets "application/json; charset=utf-8" count as JSON. A call with
    // neither type nor body counts as JSON without arguments; any other type, or a body without a
    // type, is passed on as raw bytes.
    bool isJson = contentType.substr(0, 16) == "application/json" || (contentType.empty() && req.body().empty());
    if (isJson) {
      if (req.body().empty()) {
        call.args = nlohmann::json::object();
      } else {
        call.args = nlohmann::json::parse(req.body(), nullptr, false);
        if (!call.args.is_object())
          co_return textResponse(http::status::bad_request,
                                 "command " + call.name + " expected named arguments as a JSON object", version);
      }
    } else {
      call.raw = true;
      call.body = std::move(req.body());
    }
    // The executor is this connection's strand, which PendingReply::wait() relies on so as not to
    // miss its wake-up.
    auto pending = std::make_shared<PendingReply>(co_await asio::this_coro::executor, version);
    // The result can be ignored because session() has already found the name in the bridge. The
    // command may answer at once on this thread or later from another; the wait below handles
    // both.
    deps.bridge->invoke(std::move(call), pending);
    co_return co_await pending->wait();
  }
};

LoopbackServer::LoopbackServer(ServerDeps deps, int runtimeThreads, int blockingThreads)
    : impl_(std::make_unique<Impl>(std::move(deps), runtimeThreads, blockingThreads)) {}

LoopbackServer::~LoopbackServer() { stop(); }

// Throws if the port cannot be opened or bound. Port 0 lets the system choose one, and the number
// is read back before the host, origin and policy texts are built from it. Those texts are
// complete before the first runtime thread starts, so sessions read them without a lock.
void LoopbackServer::start(std::uint16_t port) {
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen(asio::socket_base::max_listen_connections);
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->hostHeader = "127.0.0.1:" + std::to_string(impl_->port);
  impl_->originText = "http://" + impl_->hostHeader;
  impl_->csp = impl_->deps.config->contentSecurityPolicy(impl_->port);
  asio::co_spawn(impl_->ioc, impl_->acceptLoop(), asio::detached);
  impl_->work.emplace(impl_->ioc.get_executor());
  for (int i = 0; i < impl_->runtimeThreads; ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

// Must not be called from a runtime thread, which would then have to join itself. A server that
// was never started, or was already stopped, returns early, so the destructor may follow an
// explicit stop.
void LoopbackServer::stop() {
  if (!impl_) return;
  if (impl_->threads.empty()) return;
  asio::post(impl_->ioc, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
  });
  impl_->work.reset();
  // Makes run() return without finishing open connections; waiting handlers are not run.
  impl_->ioc.stop();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
  impl_->threads.clear();
  // Waits for the blocking jobs, queued ones included. An answer they still give is posted to the
  // stopped runtime and no longer reaches a page.
  impl_->blocking.join();
}

std::uint16_t LoopbackServer::port() const { return impl_->port; }
std::string LoopbackServer::origin() const { return impl_->originText; }

std::size_t LoopbackServer::emit(const std::string& event, const nlohmann::json& payload,
                                 const std::optional<std::string>& target) {
  return deliverEvent(impl_->hub, event, payload, target);
}

void LoopbackServer::toWorkerPages(const nlohmann::json& message) {
  // Encoded before the lock is taken, which keeps the time short in which a newly connecting page
  // has to wait for its replay.
  auto data = encodeWorkerMessage(message);
  std::lock_guard g(impl_->workerOrder);
  for (auto& s : impl_->workerHub.snapshot()) s->send(data, true);
}

// These jobs share the threads that serve the connections, so slow file work belongs in
// spawnBlocking. A job must not let an exception out, as it would leave run() on a bare thread and
// end the process.
void LoopbackServer::spawnTask(std::function<void()> job) { asio::post(impl_->ioc, std::move(job)); }
void LoopbackServer::spawnBlocking(std::function<void()> job) { asio::post(impl_->blocking, std::move(job)); }

}  // namespace vorn::host
