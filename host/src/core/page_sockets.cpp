#include "core/page_sockets.hpp"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "core/bounded_reader.hpp"
#include "core/config.hpp"
#include "core/request_head.hpp"
#include "core/server.hpp"

namespace vorn::host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;

namespace {

constexpr std::size_t kEventMessageLimit = 1 * 1024 * 1024;
// Read a message in pieces of this much, so that the limit is checked as it arrives.
constexpr std::size_t kReadPiece = 1 * 1024 * 1024;
// What is kept of a message over the limit: enough for its kind and id.
constexpr std::size_t kKeptHead = 4096;
constexpr std::string_view kProtocol = "vorn.v1";
// A read buffer that grew past this for one large message is let go after it, so that one
// large message does not keep its size resident for the socket's life.
constexpr std::size_t kKeptBuffer = 1 * 1024 * 1024;
constexpr auto kTrimAgainAfter = std::chrono::seconds(2);

// One WebSocket of a page: reads messages in a loop and writes with one outstanding write
// and a queue. Subclasses handle the messages. Lives on its socket's strand.
class PageSocket : public std::enable_shared_from_this<PageSocket> {
 public:
  PageSocket(websocket::stream<beast::tcp_stream> ws, std::string label)
      : ws_(std::move(ws)), label_(std::move(label)) {}
  virtual ~PageSocket() = default;

  const std::string& label() const { return label_; }

  void send(std::shared_ptr<const std::string> data, bool binary) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), data, binary] {
      self->queue_.push_back({data, binary});
      if (self->queue_.size() == 1) self->writeNext();
    });
  }

  // Messages that go together: queued at once, so that they leave in one write.
  void send(std::vector<std::shared_ptr<const std::string>> messages, bool binary) {
    asio::post(ws_.get_executor(), [self = shared_from_this(), messages = std::move(messages), binary] {
      const bool idle = self->queue_.empty();
      for (const auto& data : messages) self->queue_.push_back({data, binary});
      if (idle && !self->queue_.empty()) self->writeNext();
    });
  }

  asio::awaitable<void> run(http::request<http::empty_body> req, std::size_t messageLimit) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // A socket that answers a message over its limit keeps the limit itself rather than by
    // the stream, which would end the connection: such a message is read to its end and
    // dropped, its first bytes kept so that its caller can be told (tooLarge()).
    ws_.read_message_max(answersTooLarge() ? 0 : messageLimit);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(http::field::sec_websocket_protocol, std::string(kProtocol));
    }));
    beast::error_code ec;
    co_await ws_.async_accept(req, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    opened();
    beast::flat_buffer buffer;
    beast::flat_buffer dropped;
    for (;;) {
      bool over = false;
      do {
        if (!over && buffer.size() > messageLimit) {
          over = true;
          // The head of the message stays (a call's id comes first); the rest is dropped.
          if (buffer.size() > kKeptHead) {
            beast::flat_buffer head;
            head.commit(asio::buffer_copy(head.prepare(kKeptHead), buffer.data()));
            buffer = std::move(head);
          }
        }
        if (over) {
          dropped.clear();
          co_await ws_.async_read_some(dropped, kReadPiece, asio::redirect_error(asio::use_awaitable, ec));
        } else {
          co_await ws_.async_read_some(buffer, std::min(kReadPiece, messageLimit + 1 - buffer.size()),
                                       asio::redirect_error(asio::use_awaitable, ec));
        }
      } while (!ec && !ws_.is_message_done());
      if (ec) break;
      if (!over && buffer.size() > messageLimit) over = true;
      const auto bytes = buffer.cdata();
      const std::string_view data(static_cast<const char*>(bytes.data()), bytes.size());
      if (over) {
        tooLarge(data, ws_.got_binary(), messageLimit);
      } else {
        handle(data, ws_.got_binary());
      }
      if (dropped.capacity() > kKeptBuffer) dropped = beast::flat_buffer();
      buffer.consume(buffer.size());
      if (buffer.capacity() > kKeptBuffer) {
        buffer = beast::flat_buffer();
        // glibc keeps freed memory in its arenas; hand it back to the system now (the read
        // buffer) and once more a little later (the message's tree, which the data worker
        // lets go of when it has run the message).
        malloc_trim(0);
        auto later = std::make_shared<asio::steady_timer>(ws_.get_executor(), kTrimAgainAfter);
        later->async_wait([later](beast::error_code) { malloc_trim(0); });
      }
    }
    closed();
  }

 protected:
  virtual void opened() = 0;
  virtual void handle(std::string_view data, bool binary) = 0;
  // Whether a message over the limit is answered (tooLarge()) rather than closing the socket.
  virtual bool answersTooLarge() const { return false; }
  // A message over the socket's limit, of which only the first bytes were kept.
  virtual void tooLarge(std::string_view head, bool binary, std::size_t limit) {}
  virtual void closed() = 0;

 private:
  struct Outgoing {
    std::shared_ptr<const std::string> data;
    bool binary;
  };

  void writeNext() {
    // Messages queued behind this one leave with it: the kernel holds the frames until the
    // queue is empty and sends them in full segments, rather than one small segment each.
    if (queue_.size() > 1 && !corked_) cork(true);
    ws_.binary(queue_.front().binary);
    ws_.async_write(asio::buffer(*queue_.front().data), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->queue_.clear();
        return;
      }
      self->queue_.pop_front();
      if (!self->queue_.empty()) {
        self->writeNext();
      } else if (self->corked_) {
        self->cork(false);
      }
    });
  }

  // TCP_CORK on the socket: while set, only full segments leave; clearing it sends the rest.
  void cork(bool on) {
    corked_ = on;
    int value = on ? 1 : 0;
    auto& socket = beast::get_lowest_layer(ws_).socket();
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
  }

  websocket::stream<beast::tcp_stream> ws_;
  std::string label_;
  std::deque<Outgoing> queue_;  // on the socket's strand
  bool corked_ = false;         // on the socket's strand
};

// The open sockets of one kind. Broadcasts copy the list under the lock and send outside it.
template <class Session>
class SocketHub {
 public:
  void join(const std::shared_ptr<Session>& s) {
    std::lock_guard g(lock_);
    sessions_.push_back(s);
  }
  void leave(const Session* s) {
    std::lock_guard g(lock_);
    std::erase_if(sessions_, [&](const std::weak_ptr<Session>& w) {
      auto p = w.lock();
      return !p || p.get() == s;
    });
  }
  std::vector<std::shared_ptr<Session>> snapshot() {
    std::vector<std::shared_ptr<Session>> out;
    std::lock_guard g(lock_);
    for (auto& w : sessions_)
      if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
  }

 private:
  std::mutex lock_;
  std::vector<std::weak_ptr<Session>> sessions_;
};

class EventSession;
using EventHub = SocketHub<EventSession>;

std::size_t deliverEvent(EventHub& hub, const std::string& event, std::string_view payload,
                         const std::optional<std::string>& target);

// The events channel of one window.
class EventSession : public PageSocket {
 public:
  EventSession(websocket::stream<beast::tcp_stream> ws, std::string label, EventHub& hub,
               const AppConfig& config)
      : PageSocket(std::move(ws), std::move(label)), hub_(hub), config_(config) {}

  bool listens(const std::string& event) {
    std::lock_guard g(subsLock_);
    return subscriptions_.count(event) > 0;
  }

 protected:
  void opened() override { hub_.join(std::static_pointer_cast<EventSession>(shared_from_this())); }
  void closed() override { hub_.leave(this); }

  // {op: "listen"|"unlisten", event} or {op: "emit"|"emit_to", event, payload[, target]}.
  void handle(std::string_view text, bool) override {
    ShapeFault fault = ShapeFault::kNone;
    auto parsed = parseJsonWithin(text, kJsonLimits, &fault);
    if (fault == ShapeFault::kTooDeep || fault == ShapeFault::kTooMany) {
      reply({{"error", shapeFaultText(fault, kJsonLimits)}});
      return;
    }
    nlohmann::json msg = parsed ? std::move(*parsed) : nlohmann::json();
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
      // The payload goes on as the text the page sent; it is valid JSON within the limits.
      deliverEvent(hub_, event, memberText(text, "payload").value_or("null"), target);
    }
  }

 private:
  void reply(const nlohmann::json& message) { send(std::make_shared<const std::string>(message.dump()), false); }

  EventHub& hub_;
  const AppConfig& config_;
  std::mutex subsLock_;
  std::set<std::string> subscriptions_;
};

std::size_t deliverEvent(EventHub& hub, const std::string& event, std::string_view payload,
                         const std::optional<std::string>& target) {
  std::string message = R"({"event":)";
  message += nlohmann::json(event).dump();
  message += R"(,"payload":)";
  message += payload;
  message += '}';
  auto text = std::make_shared<const std::string>(std::move(message));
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
    std::lock_guard g(order_);
    hub_.join(std::static_pointer_cast<WorkerSession>(shared_from_this()));
    for (const auto& message : link_.replay()) send(encodeWorkerMessage(message), true);
  }
  void closed() override { hub_.leave(this); }
  bool answersTooLarge() const override { return true; }
  void tooLarge(std::string_view head, bool binary, std::size_t limit) override {
    if (!binary) return;
    // The call it carried ends with an answer; the socket and every other call go on.
    auto id = msgpackIntMember(head, "id");
    if (!id) return;
    nlohmann::json error{{"code", "ipc.bad_args"},
                         {"message", "the message is larger than the " + std::to_string(limit >> 20) +
                                         " MiB the data worker takes"}};
    send(encodeWorkerMessage({{"kind", "reply"}, {"id", *id}, {"ok", false}, {"error", error}}), true);
  }
  void handle(std::string_view data, bool binary) override {
    if (!binary) return;
    if (ShapeFault fault = checkMsgpack(data, kWorkerMessageLimits); fault != ShapeFault::kNone) {
      refuse(data, fault);
      return;
    }
    auto message = nlohmann::json::from_msgpack(data.begin(), data.end(), true, false);
    if (!message.is_object()) return;
    link_.post(std::move(message));
  }

 private:
  // A message refused unread: a query or command still gets its reply, so that the page's
  // call ends instead of waiting for ever.
  void refuse(std::string_view data, ShapeFault fault) {
    auto id = msgpackIntMember(data, "id");
    if (!id) return;
    nlohmann::json error{{"code", "ipc.bad_args"},
                         {"message", shapeFaultText(fault, kWorkerMessageLimits)}};
    send(encodeWorkerMessage({{"kind", "reply"}, {"id", *id}, {"ok", false}, {"error", error}}), true);
  }

  WorkerHub& hub_;
  WorkerLink& link_;
  std::mutex& order_;
};

}  // namespace

struct PageSockets::Impl {
  const AppConfig& config;
  WorkerLink* worker;
  EventHub events;
  WorkerHub workerPages;
  std::mutex workerOrder;
};

PageSockets::PageSockets(const AppConfig& config, WorkerLink* worker)
    : impl_(new Impl{config, worker, {}, {}, {}}) {}

PageSockets::~PageSockets() = default;

asio::awaitable<void> PageSockets::runEvents(beast::tcp_stream stream, Upgrade upgrade, std::string label) {
  auto ws = std::make_shared<EventSession>(websocket::stream<beast::tcp_stream>(std::move(stream)),
                                           std::move(label), impl_->events, impl_->config);
  co_await ws->run(std::move(upgrade), kEventMessageLimit);
}

asio::awaitable<void> PageSockets::runWorker(beast::tcp_stream stream, Upgrade upgrade, std::string label) {
  auto ws = std::make_shared<WorkerSession>(websocket::stream<beast::tcp_stream>(std::move(stream)),
                                            std::move(label), impl_->workerPages, *impl_->worker,
                                            impl_->workerOrder);
  co_await ws->run(std::move(upgrade), kWorkerMessageLimit);
}

std::size_t PageSockets::emit(const std::string& event, const nlohmann::json& payload,
                              const std::optional<std::string>& target) {
  return deliverEvent(impl_->events, event, payload.dump(), target);
}

void PageSockets::toWorkerPages(const nlohmann::json& message) {
  auto data = encodeWorkerMessage(message);
  std::lock_guard g(impl_->workerOrder);
  for (auto& s : impl_->workerPages.snapshot()) s->send(data, true);
}

void PageSockets::toWorkerPages(const std::vector<nlohmann::json>& messages) {
  std::vector<std::shared_ptr<const std::string>> data;
  data.reserve(messages.size());
  for (const auto& message : messages) data.push_back(encodeWorkerMessage(message));
  std::lock_guard g(impl_->workerOrder);
  for (auto& s : impl_->workerPages.snapshot()) s->send(data, true);
}

}  // namespace vorn::host
