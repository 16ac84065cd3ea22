#include "core/server.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <atomic>
#include <list>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "core/assets.hpp"
#include "core/bounded_reader.hpp"
#include "core/bridge.hpp"
#include "core/config.hpp"
#include "core/page_sockets.hpp"
#include "core/request_head.hpp"
#include "core/spooled_body.hpp"
#include "core/tokens.hpp"

namespace vorn::host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Response = http::response<http::string_body>;

namespace {

constexpr auto kReadTimeout = std::chrono::seconds(30);
// A connection that has not yet shown a window's key gets this long for each request head,
// and only so many such connections are held: past the cap the oldest is closed, so that
// idle connections of another local program can never take the descriptors a page needs.
constexpr auto kHeaderTimeout = std::chrono::seconds(5);
constexpr std::size_t kMaxUnkeyed = 64;
// Descriptors no connection may take: the database and its journal, the safety copy's
// files, the instance socket, the windows' own.
constexpr rlim_t kReservedDescriptors = 256;
// After the system refused a descriptor, the accept loop waits this long before it tries
// again instead of spinning on the refusal.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(50);
constexpr auto kWriteTimeout = std::chrono::seconds(30);
constexpr std::size_t kHeaderLimit = 16 * 1024;
// A raw body above this goes to a temporary file when its command spools its body.
constexpr std::uint64_t kSpoolAbove = 1 * 1024 * 1024;

Response textResponse(http::status status, std::string text, unsigned version) {
  Response res{status, version};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.body() = std::move(text);
  res.prepare_payload();
  return res;
}

Response pageResponse(PageReply reply, unsigned version) {
  Response res{static_cast<http::status>(reply.status), version};
  for (auto& [name, value] : reply.headers) res.set(name, value);
  res.body() = std::move(reply.body);
  res.prepare_payload();
  return res;
}

http::request<http::empty_body> upgradeRequest(const http::request_header<>& header) {
  http::request<http::empty_body> req{header.method(), header.target(), header.version()};
  for (auto& f : header) req.set(f.name_string(), f.value());
  return req;
}

std::string_view headerText(const http::request_header<>& h, http::field f) {
  auto it = h.find(f);
  return it == h.end() ? std::string_view()
                       : std::string_view(it->value().data(), it->value().size());
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool routeMatches(const PageRoute& route, http::verb method, std::string_view path) {
  const http::verb wanted = route.method == PageMethod::kGet ? http::verb::get : http::verb::post;
  if (method != wanted) return false;
  return route.prefix ? startsWith(path, route.path) : path == route.path;
}

// One connection as the cap on connections without a key sees it: its stream while its
// session runs it (on the session's strand).
struct ConnectionSlot {
  asio::any_io_executor executor;
  beast::tcp_stream* stream;
  bool keyed = false;
};

// The connections that have not shown a key yet, oldest first. Any thread.
class UnkeyedConnections {
 public:
  // Holds a new connection; when that passes the cap, the oldest is closed.
  void admit(const std::shared_ptr<ConnectionSlot>& slot) {
    std::shared_ptr<ConnectionSlot> oldest;
    {
      std::lock_guard g(lock_);
      slots_.push_back(slot);
      if (slots_.size() > kMaxUnkeyed) {
        oldest = std::move(slots_.front());
        slots_.pop_front();
      }
    }
    if (oldest) close(oldest);
  }
  // Closes the oldest connection without a key; false when there is none.
  bool evictOldest() {
    std::shared_ptr<ConnectionSlot> oldest;
    {
      std::lock_guard g(lock_);
      if (slots_.empty()) return false;
      oldest = std::move(slots_.front());
      slots_.pop_front();
    }
    close(oldest);
    return true;
  }
  // The connection showed a key, or ended.
  void release(ConnectionSlot* slot) {
    std::lock_guard g(lock_);
    std::erase_if(slots_, [&](const auto& s) { return s.get() == slot; });
  }

 private:
  static void close(std::shared_ptr<ConnectionSlot> slot) {
    asio::post(slot->executor, [slot] {
      if (slot->stream) slot->stream->close();
    });
  }

  std::mutex lock_;
  std::list<std::shared_ptr<ConnectionSlot>> slots_;
};

// One request between its head and its answer, as a route sees it. The connection's stream,
// buffer and parser belong to the session; a route that upgrades the connection takes the
// stream and sets takenOver.
struct Exchange {
  beast::tcp_stream& stream;
  beast::flat_buffer& buffer;
  http::request_parser<http::string_body>& parser;
  std::string path;  // the target without its query
  unsigned version;
  bool keepAlive;
  bool bodyPending;  // the body has not been read
  bool takenOver = false;
  ConnectionSlot* slot = nullptr;

  const http::request_header<>& head() const { return parser.get(); }

  // Reads the body within `limit` bytes: http::error::body_limit when its declared length or
  // the bytes read go over. ownTimeout: the body gets a read time-out of its own instead of
  // what is left of the head's.
  asio::awaitable<beast::error_code> readBody(std::size_t limit, bool ownTimeout) {
    beast::error_code ec;
    parser.body_limit(limit);
    // The head was read without a limit; the route's own is checked here.
    if (parser.content_length() && *parser.content_length() > limit) ec = http::error::body_limit;
    if (bodyPending && !ec) {
      if (ownTimeout) stream.expires_after(kReadTimeout);
      co_await http::async_read(stream, buffer, parser,
                                asio::redirect_error(asio::use_awaitable, ec));
      bodyPending = false;
    }
    co_return ec;
  }
};

// What a route makes of a request: the answer, or none when nothing is to be written on the
// connection any more (a WebSocket took it over, or the client broke off its body).
using Answer = std::optional<Response>;

// One call's answer, filled from any thread; the session waits on a timer that the answer
// cancels.
class PendingReply : public Responder, public std::enable_shared_from_this<PendingReply> {
 public:
  PendingReply(asio::any_io_executor ex, unsigned version) : timer_(ex), version_(version) {
    timer_.expires_at(asio::steady_timer::time_point::max());
  }

  void json(nlohmann::json value) override {
    Response res{http::status::ok, version_};
    res.set(http::field::content_type, "application/json");
    res.body() = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    finish(std::move(res));
  }
  void bytes(std::string data, std::string contentType) override {
    Response res{http::status::ok, version_};
    res.set(http::field::content_type, contentType);
    res.body() = std::move(data);
    finish(std::move(res));
  }
  void fail(std::string text) override {
    finish(textResponse(http::status::bad_request, std::move(text), version_));
  }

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
  // Before the io_context: sessions still suspended when it is destroyed leave them.
  UnkeyedConnections unkeyed;
  std::atomic<std::size_t> connections{0};
  std::size_t maxConnections = 0;  // set at start from the open-file limit
  asio::io_context ioc;
  asio::thread_pool blocking;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> threads;
  int runtimeThreads;
  tcp::acceptor acceptor{ioc};
  std::uint16_t port = 0;
  std::string hostHeader;
  std::string originText;
  std::string csp;
  PageSockets sockets;

  Impl(ServerDeps d, int rt, int bt)
      : deps(std::move(d)), blocking(bt), runtimeThreads(rt), sockets(*deps.config, deps.worker) {}

  asio::awaitable<void> acceptLoop() {
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(
          asio::make_strand(ioc), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory || ec == std::errc::too_many_files_open_in_system) {
          unkeyed.evictOldest();
          asio::steady_timer pause(co_await asio::this_coro::executor, kAcceptBackoff);
          co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
        continue;
      }
      // At the ceiling a new connection takes the place of the oldest one without a key;
      // with none to give way it is refused: the reserve is not for connections.
      if (connections.load() >= maxConnections && !unkeyed.evictOldest()) {
        socket.close(ec);
        continue;
      }
      // Every answer is small and whole when it is written: without this, an answer written
      // right after another small write (a command's change notice, then its reply) waits
      // for the client's delayed acknowledgement, some 40 ms.
      socket.set_option(tcp::no_delay(true), ec);
      auto ex = socket.get_executor();
      asio::co_spawn(ex, session(beast::tcp_stream(std::move(socket))), asio::detached);
    }
  }

  // The read loop of one connection: a request head, its route's answer, and again while the
  // client keeps the connection.
  asio::awaitable<void> session(beast::tcp_stream stream) {
    ++connections;
    auto slot = std::make_shared<ConnectionSlot>(ConnectionSlot{stream.get_executor(), &stream});
    struct Leave {
      Impl& impl;
      ConnectionSlot& slot;
      ~Leave() {
        slot.stream = nullptr;
        impl.unkeyed.release(&slot);
        --impl.connections;
      }
    } leave{*this, *slot};
    unkeyed.admit(slot);
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(kHeaderLimit);
      // No limit on the declared length while the head is read: the parser would refuse a
      // head that declares more than it as malformed. Each route sets its own limit before
      // it reads a body and answers a declared length above it with its own refusal.
      parser.body_limit(boost::none);
      stream.expires_after(slot->keyed ? kReadTimeout : kHeaderTimeout);
      beast::error_code ec;
      co_await http::async_read_header(stream, buffer, parser,
                                       asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (ec != http::error::end_of_stream && ec != asio::error::operation_aborted &&
            ec != beast::error::timeout && ec != asio::error::eof &&
            ec != asio::error::connection_reset) {
          stream.expires_after(kWriteTimeout);
          auto res = textResponse(http::status::bad_request, "malformed request", 11);
          res.keep_alive(false);
          co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
        }
        break;
      }
      const auto& head = parser.get();
      std::string target(head.target());
      Exchange ex{stream,           buffer,
                  parser,           target.substr(0, target.find('?')),
                  head.version(),   head.keep_alive(),
                  !parser.is_done()};
      ex.slot = slot.get();
      Answer res = co_await route(ex);
      if (ex.takenOver) co_return;
      if (!res) break;
      if (ex.bodyPending)
        ex.keepAlive = false;  // the unread body would be taken for the next request
      res->keep_alive(ex.keepAlive);
      stream.expires_after(kWriteTimeout);
      co_await http::async_write(stream, *res, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || !ex.keepAlive) break;
    }
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  // The connection showed a window's key: it leaves the cap and keeps the longer time-outs.
  void keyShown(Exchange& ex) {
    if (ex.slot->keyed) return;
    ex.slot->keyed = true;
    unkeyed.release(ex.slot);
  }

  // The route table: the first route that matches answers.
  asio::awaitable<Answer> route(Exchange& ex) {
    if (auto refused = refuseForeign(ex.head(), ex.version)) co_return refused;
    const bool upgrade = websocket::is_upgrade(ex.head());
    const http::verb method = ex.head().method();
    if (upgrade && ex.path == "/worker" && deps.worker) co_return co_await workerSocket(ex);
    if (upgrade && ex.path == "/events") co_return co_await eventSocket(ex);
    if (method == http::verb::get && !claimedByWindows(ex.path))
      co_return assetResponse(ex.head(), ex.path, ex.version);
    if (method == http::verb::post && ex.path == "/host/session")
      co_return co_await sessionExchange(ex);
    // Everything else is for a window, which shows its key first.
    std::string key = bearerKey(headerText(ex.head(), http::field::authorization));
    auto label = key.empty() ? std::nullopt : deps.tokens->labelOf(key);
    if (!label)
      co_return textResponse(http::status::unauthorized, "missing or invalid invoke key",
                             ex.version);
    keyShown(ex);
    if (method == http::verb::post && startsWith(ex.path, "/ipc/"))
      co_return co_await command(ex, *label);
    for (const PageRoute& r : deps.routes)
      if (routeMatches(r, method, ex.path)) co_return co_await pageRoute(ex, r, *label);
    co_return textResponse(http::status::not_found, "not found", ex.version);
  }

  // Paths that only windows reach (with their key), whatever the method: the front end's files
  // are served at every other path.
  bool claimedByWindows(std::string_view path) const {
    if (startsWith(path, "/ipc/") || startsWith(path, "/host/") || path == "/events") return true;
    return std::any_of(deps.routes.begin(), deps.routes.end(), [&](const PageRoute& r) {
      return r.prefix ? startsWith(path, r.path) : path == r.path;
    });
  }

  // The label of the window whose key a WebSocket upgrade offers as a sub-protocol.
  std::optional<std::string> socketWindow(const Exchange& ex) const {
    std::string key = protocolKey(headerText(ex.head(), http::field::sec_websocket_protocol));
    return key.empty() ? std::nullopt : deps.tokens->labelOf(key);
  }

  // WebSocket /worker: the main window's messages to and from the data worker.
  asio::awaitable<Answer> workerSocket(Exchange& ex) {
    auto label = socketWindow(ex);
    if (!label)
      co_return textResponse(http::status::unauthorized, "missing or invalid invoke key",
                             ex.version);
    if (*label != "main")
      co_return textResponse(http::status::forbidden,
                             "only the main window reaches the data worker", ex.version);
    keyShown(ex);
    ex.stream.expires_never();
    ex.takenOver = true;
    auto upgrade = upgradeRequest(ex.head());
    co_await sockets.runWorker(std::move(ex.stream), std::move(upgrade), *label);
    co_return std::nullopt;
  }

  // WebSocket /events: a window's events, within its event grants.
  asio::awaitable<Answer> eventSocket(Exchange& ex) {
    auto label = socketWindow(ex);
    if (!label)
      co_return textResponse(http::status::unauthorized, "missing or invalid invoke key",
                             ex.version);
    if (!deps.config->allows(*label, "plugin:event|listen"))
      co_return textResponse(http::status::forbidden,
                             "Command plugin:event|listen not allowed by ACL", ex.version);
    keyShown(ex);
    ex.stream.expires_never();
    ex.takenOver = true;
    auto upgrade = upgradeRequest(ex.head());
    co_await sockets.runEvents(std::move(ex.stream), std::move(upgrade), *label);
    co_return std::nullopt;
  }

  // POST /host/session: a headless page exchanges its one-time code for the main window's key.
  asio::awaitable<Answer> sessionExchange(Exchange& ex) {
    if (co_await ex.readBody(Bridge::kDefaultBodyLimit, /*ownTimeout=*/false)) {
      ex.keepAlive = false;
      co_return textResponse(http::status::payload_too_large, "request body refused", ex.version);
    }
    auto body = parseJsonWithin(ex.parser.get().body(), kJsonLimits).value_or(nullptr);
    std::optional<std::string> key;
    if (body.is_object() && body.contains("code") && body["code"].is_string())
      key = deps.tokens->redeem(body["code"].get<std::string>());
    if (!key)
      co_return textResponse(http::status::unauthorized,
                             "the code is not valid or was already used", ex.version);
    keyShown(ex);  // a valid code counts as a key
    Response res{http::status::ok, ex.version};
    res.set(http::field::content_type, "application/json");
    res.set(http::field::cache_control, "no-store");
    res.body() = nlohmann::json{{"key", *key}, {"label", *deps.tokens->labelOf(*key)}}.dump();
    res.prepare_payload();
    co_return res;
  }

  // POST /ipc/<name>: a host command, within the window's grants and the command's body limit.
  asio::awaitable<Answer> command(Exchange& ex, const std::string& label) {
    std::string name = percentDecodePath(std::string_view(ex.path).substr(5));
    if (!deps.config->allows(label, name))
      co_return textResponse(http::status::forbidden, "Command " + name + " not allowed by ACL",
                             ex.version);
    if (!deps.bridge->find(name))
      co_return textResponse(http::status::not_found, "command " + name + " not found", ex.version);
    const CommandEntry* entry = deps.bridge->find(name);
    if (entry->spoolsBody && shouldSpool(ex.head()))
      co_return co_await spooledCommand(ex, name, label, entry->bodyLimit);
    beast::error_code ec = co_await ex.readBody(deps.bridge->bodyLimit(name), /*ownTimeout=*/true);
    if (ec == http::error::body_limit) {
      ex.keepAlive = false;
      co_return textResponse(http::status::payload_too_large, "ipc.too_large", ex.version);
    }
    if (ec) co_return std::nullopt;
    Response res = co_await invoke(name, label, ex.parser.release(), ex.version);
#ifdef VORN_TEST_SEAMS
    // Test builds report each call so that windowed tests can see a page at work.
    if (std::getenv("VORN_POS_TRACE_IPC"))
      std::cerr << "ipc " << label << " " << name << " " << res.result_int() << std::endl;
#endif
    co_return res;
  }

  // A raw body of known, large length, and a folder to write it to.
  bool shouldSpool(const http::request_header<>& head) const {
    if (deps.spoolFolder.empty()) return false;
    auto ct = headerText(head, http::field::content_type);
    if (ct.substr(0, 16) == "application/json") return false;
    auto length = headerText(head, http::field::content_length);
    std::uint64_t n = 0;
    auto [end, err] = std::from_chars(length.data(), length.data() + length.size(), n);
    return err == std::errc() && end == length.data() + length.size() && n > kSpoolAbove;
  }

  // A command whose raw body is written to a temporary file as it arrives; the call carries
  // the file, removed once the command and its answer are done with it.
  asio::awaitable<Answer> spooledCommand(Exchange& ex, std::string name, const std::string& label,
                                         std::size_t limit) {
    if (auto declared = ex.parser.content_length(); declared && *declared > limit) {
      ex.keepAlive = false;
      co_return textResponse(http::status::payload_too_large, "ipc.too_large", ex.version);
    }
    auto path = SpooledBody::create(deps.spoolFolder);
    if (!path) {
      ex.keepAlive = false;
      co_return textResponse(http::status::insufficient_storage, "ipc.spool_failed", ex.version);
    }
    auto body = std::make_shared<SpooledBody>(*path);  // removes the file however this ends
    http::request_parser<http::file_body> parser(std::move(ex.parser));
    parser.body_limit(limit);
    beast::error_code ec;
    parser.get().body().open(path->c_str(), beast::file_mode::write, ec);
    if (ec) {
      ex.keepAlive = false;
      co_return textResponse(http::status::insufficient_storage, "ipc.spool_failed", ex.version);
    }
    ex.stream.expires_after(kReadTimeout);
    co_await http::async_read(ex.stream, ex.buffer, parser,
                              asio::redirect_error(asio::use_awaitable, ec));
    ex.bodyPending = false;
    parser.get().body().close();
    if (ec == http::error::body_limit) {
      ex.keepAlive = false;
      co_return textResponse(http::status::payload_too_large, "ipc.too_large", ex.version);
    }
    if (ec) co_return std::nullopt;
    Call call = callFromHead(std::move(name), label, parser.get());
    call.raw = true;
    call.spooled = std::move(body);
    auto pending = std::make_shared<PendingReply>(co_await asio::this_coro::executor, ex.version);
    deps.bridge->invoke(std::move(call), pending);
    co_return co_await pending->wait();
  }

  // A feature's route (the pages' storage, the URI schemes...).
  asio::awaitable<Answer> pageRoute(Exchange& ex, const PageRoute& route,
                                    const std::string& label) {
    if (!route.windows.empty() &&
        std::find(route.windows.begin(), route.windows.end(), label) == route.windows.end())
      co_return textResponse(http::status::not_found, "not found", ex.version);
    PageRequest request{label, ex.path, {}};
    if (route.method == PageMethod::kPost) {
      if (co_await ex.readBody(route.bodyLimit, /*ownTimeout=*/false)) {
        ex.keepAlive = false;
        co_return textResponse(http::status::payload_too_large, route.tooLargeText, ex.version);
      }
      request.body = std::move(ex.parser.get().body());
    }
    co_return pageResponse(route.handle(request), ex.version);
  }

  // Refusals that apply to every request: a Host other than ours, a foreign Origin.
  std::optional<Response> refuseForeign(const http::request_header<>& h, unsigned version) {
    auto host = h.find(http::field::host);
    if (host == h.end() ||
        std::string_view(host->value().data(), host->value().size()) != hostHeader)
      return textResponse(http::status::forbidden, "forbidden host", version);
    auto origin = h.find(http::field::origin);
    if (origin != h.end() &&
        std::string_view(origin->value().data(), origin->value().size()) != originText)
      return textResponse(http::status::forbidden, "forbidden origin", version);
    return std::nullopt;
  }

  Response assetResponse(const http::request_header<>& h, std::string_view path, unsigned version) {
    std::string p(path);
    if (p == "/") p = "/index.html";
    const Asset* a = findAsset(p);
    // Client-side routes (no file extension) get the application's page.
    if (!a && p.find('.', p.rfind('/')) == std::string::npos) a = findAsset("/index.html");
    if (!a) return textResponse(http::status::not_found, "not found", version);
    auto inm = h.find(http::field::if_none_match);
    Response res{http::status::ok, version};
    res.set(http::field::etag, std::string(a->etag));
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

  // A call's name, window and headers (by lower-case name).
  static Call callFromHead(std::string name, const std::string& label,
                           const http::request_header<>& head) {
    Call call;
    call.name = std::move(name);
    call.label = label;
    for (auto& f : head) {
      std::string n(f.name_string());
      for (auto& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      call.headers[n] = std::string(f.value());
    }
    return call;
  }

  asio::awaitable<Response> invoke(std::string name, const std::string& label,
                                   http::request<http::string_body> req, unsigned version) {
    Call call = callFromHead(std::move(name), label, req);
    auto ct = req.find(http::field::content_type);
    std::string_view contentType = ct == req.end()
                                       ? std::string_view()
                                       : std::string_view(ct->value().data(), ct->value().size());
    bool isJson = contentType.substr(0, 16) == "application/json" ||
                  (contentType.empty() && req.body().empty());
    if (isJson) {
      if (req.body().empty()) {
        call.args = nlohmann::json::object();
      } else {
        ShapeFault fault = ShapeFault::kNone;
        call.args = parseJsonWithin(req.body(), kJsonLimits, &fault).value_or(nullptr);
        if (fault == ShapeFault::kTooDeep || fault == ShapeFault::kTooMany)
          co_return textResponse(http::status::bad_request, "ipc.bad_args", version);
        if (!call.args.is_object())
          co_return textResponse(
              http::status::bad_request,
              "command " + call.name + " expected named arguments as a JSON object", version);
      }
    } else {
      call.raw = true;
      call.body = std::move(req.body());
    }
    auto pending = std::make_shared<PendingReply>(co_await asio::this_coro::executor, version);
    deps.bridge->invoke(std::move(call), pending);
    co_return co_await pending->wait();
  }
};

LoopbackServer::LoopbackServer(ServerDeps deps, int runtimeThreads, int blockingThreads)
    : impl_(std::make_unique<Impl>(std::move(deps), runtimeThreads, blockingThreads)) {}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start(std::uint16_t port) {
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen(asio::socket_base::max_listen_connections);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  impl_->maxConnections = files.rlim_cur > 2 * kReservedDescriptors
                              ? static_cast<std::size_t>(files.rlim_cur - kReservedDescriptors)
                              : static_cast<std::size_t>(files.rlim_cur / 2);
  impl_->port = impl_->acceptor.local_endpoint().port();
  if (!impl_->deps.spoolFolder.empty()) SpooledBody::removeLeftovers(impl_->deps.spoolFolder);
  impl_->hostHeader = "127.0.0.1:" + std::to_string(impl_->port);
  impl_->originText = "http://" + impl_->hostHeader;
  impl_->csp = impl_->deps.config->contentSecurityPolicy(impl_->port);
  asio::co_spawn(impl_->ioc, impl_->acceptLoop(), asio::detached);
  impl_->work.emplace(impl_->ioc.get_executor());
  for (int i = 0; i < impl_->runtimeThreads; ++i)
    impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

void LoopbackServer::stop() {
  if (!impl_) return;
  if (impl_->threads.empty()) return;
  asio::post(impl_->ioc, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
  });
  impl_->work.reset();
  impl_->ioc.stop();
  for (auto& t : impl_->threads)
    if (t.joinable()) t.join();
  impl_->threads.clear();
  impl_->blocking.join();
}

std::uint16_t LoopbackServer::port() const { return impl_->port; }
std::string LoopbackServer::origin() const { return impl_->originText; }

std::size_t LoopbackServer::emit(const std::string& event, const nlohmann::json& payload,
                                 const std::optional<std::string>& target) {
  return impl_->sockets.emit(event, payload, target);
}

void LoopbackServer::toWorkerPages(const nlohmann::json& message) {
  impl_->sockets.toWorkerPages(message);
}

void LoopbackServer::toWorkerPages(const std::vector<nlohmann::json>& messages) {
  impl_->sockets.toWorkerPages(messages);
}

void LoopbackServer::spawnTask(std::function<void()> job) {
  asio::post(impl_->ioc, std::move(job));
}
void LoopbackServer::spawnBlocking(std::function<void()> job) {
  asio::post(impl_->blocking, std::move(job));
}

}  // namespace vorn::host
