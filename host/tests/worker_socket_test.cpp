// The main page's worker socket with a real data worker behind it, over real loopback
// sockets: a command's change notice and its reply reach the page together, the notice
// first, in the same read; the socket the server accepted sends small writes at once.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <filesystem>
#include <optional>

#include "areas/all_areas.hpp"
#include "core/bridge.hpp"
#include "core/server.hpp"
#include "core/tokens.hpp"
#include "data/worker.hpp"
#include "installed_host.hpp"

namespace vorn::host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

// The worker as the page's socket reaches it, as start-up wires it.
class LiveWorker : public WorkerLink {
 public:
  void post(json message) override { worker->post(std::move(message)); }
  std::vector<json> replay() override {
    worker->replay();
    return {};
  }
  data::Worker* worker = nullptr;
};

// One server frame as it came off the wire (servers never mask).
struct Frame {
  json message;
  int read;  // which read_some() delivered its last byte
};

// Reads the socket's bytes as they arrive and cuts them into binary frames, remembering
// which read each frame was completed by.
class RawFrames {
 public:
  explicit RawFrames(tcp::socket& socket) : socket_(socket) {}

  Frame next() {
    for (;;) {
      if (auto frame = cut()) return *frame;
      char chunk[65536];
      const std::size_t got = socket_.read_some(asio::buffer(chunk));
      ++reads_;
      bytes_.append(chunk, got);
    }
  }

 private:
  std::optional<Frame> cut() {
    if (bytes_.size() < 2) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
    std::size_t header = 2;
    std::size_t length = b[1] & 0x7F;
    if (length == 126) {
      if (bytes_.size() < 4) return std::nullopt;
      header = 4;
      length = (std::size_t{b[2]} << 8) | b[3];
    } else if (length == 127) {
      ADD_FAILURE() << "no message here is that large";
      return std::nullopt;
    }
    if (bytes_.size() < header + length) return std::nullopt;
    EXPECT_EQ(b[0], 0x82) << "a whole binary message in one frame";
    Frame frame{json::from_msgpack(bytes_.substr(header, length)), reads_};
    bytes_.erase(0, header + length);
    return frame;
  }

  tcp::socket& socket_;
  std::string bytes_;
  int reads_ = 0;
};

class WorkerSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    key = tokens.issue("main");
    HostContext ctx;
    ctx.states = &installed.setup.states();
    bridge = std::make_unique<Bridge>(installed.setup.commands(), ctx);
    server = std::make_unique<LoopbackServer>(
        ServerDeps{&installed.config, &tokens, bridge.get(), &link, installed.setup.routes()});
    server->start();
    auto calls = std::make_shared<data::HostCalls>();
    // No safety copies: a missing database file starts a new shop.
    emptyMirror = calls->serve("mirror.list", [](json, data::HostReply r) { r.resolve(json::array()); });
    data::WorkerOptions options;
    options.databasePath = installed.folder.path() / "db" / "vorn.db";
    std::filesystem::create_directories(options.databasePath.parent_path());
    options.areas = areas::allAreas();
    options.hostCalls = calls;
    options.log = [](std::string_view) {};
    options.sink = [this](json message) { server->toWorkerPages(message); };
    options.sinkTogether = [this](std::vector<json> messages) { server->toWorkerPages(messages); };
    worker = std::make_unique<data::Worker>(std::move(options));
    link.worker = worker.get();
  }
  void TearDown() override {
    server->stop();
    worker.reset();
  }

  testing::InstalledHost installed;
  Tokens tokens;
  std::string key;
  std::unique_ptr<Bridge> bridge;
  LiveWorker link;
  std::unique_ptr<LoopbackServer> server;
  data::HostCalls::Serving emptyMirror;
  std::unique_ptr<data::Worker> worker;
};

// The server's own end of the client's connection, found among this process's descriptors.
int acceptedEnd(const tcp::socket& client) {
  const auto local = client.local_endpoint();
  const auto remote = client.remote_endpoint();
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) continue;
    sockaddr_in mine{}, peer{};
    socklen_t size = sizeof mine;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &size) != 0 || mine.sin_family != AF_INET) continue;
    size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
    if (ntohs(mine.sin_port) == remote.port() && ntohs(peer.sin_port) == local.port()) return fd;
  }
  return -1;
}

TEST_F(WorkerSocketTest, ACommandsChangeAndReplyArriveTogetherNoticeFirst) {
  asio::io_context ioc;
  websocket::stream<tcp::socket> ws(ioc);
  ws.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->port()));
  ws.set_option(websocket::stream_base::decorator([this](websocket::request_type& req) {
    req.set(http::field::sec_websocket_protocol, "vorn.v1, key." + key);
  }));
  ws.handshake("127.0.0.1:" + std::to_string(server->port()), "/worker");

  // The accepted end sends every small answer at once.
  const int accepted = acceptedEnd(ws.next_layer());
  ASSERT_GE(accepted, 0);
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_EQ(noDelay, 1);

  auto sendBinary = [&ws](const json& message) {
    auto bytes = json::to_msgpack(message);
    ws.binary(true);
    ws.write(asio::buffer(bytes));
  };
  auto readBinary = [&ws] {
    beast::flat_buffer b;
    ws.read(b);
    return json::from_msgpack(beast::buffers_to_string(b.data()));
  };
  sendBinary({{"kind", "start"}});
  for (json m = readBinary(); !(m["kind"] == "state" && m["state"]["phase"] == "open"); m = readBinary()) {
  }

  // From here the test reads the socket's bytes itself, to see which read brings what.
  sendBinary({{"kind", "command"}, {"id", 7}, {"name", "termSave"}, {"args", {{"text", "Paid in full"}}}});
  RawFrames frames(ws.next_layer());
  std::vector<Frame> seen;
  do {
    seen.push_back(frames.next());
  } while (!(seen.back().message["kind"] == "reply" && seen.back().message["id"] == 7));
  ASSERT_GE(seen.size(), 2u);
  const Frame& reply = seen[seen.size() - 1];
  const Frame& notice = seen[seen.size() - 2];
  EXPECT_EQ(reply.message["ok"], true) << reply.message.dump();
  EXPECT_EQ(notice.message, (json{{"kind", "changed"}, {"topics", {"terms"}}}));
  EXPECT_EQ(notice.read, reply.read) << "the reply came in a later read than its notice";
}

}  // namespace
}  // namespace vorn::host
