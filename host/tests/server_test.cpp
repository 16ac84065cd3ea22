// The loopback server over real sockets, with every feature installed as start-up does:
// who may call what, the bridge's answers and failures, the headless key exchange, the
// pages' storage, the front end and the event and worker channels.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <filesystem>
#include <thread>

#include "core/bridge.hpp"
#include "core/config.hpp"
#include "core/host_setup.hpp"
#include "core/page_sockets.hpp"
#include "core/server.hpp"
#include "core/tokens.hpp"
#include "installed_host.hpp"
#include "page_storage/page_storage.hpp"

namespace vorn::host {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A raw-body command that answers its bytes and its decoded "x-name" header, and a
// command that never answers until released: test-only rows of the bridge.
void echoRaw(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  // The job runs after this function has returned, so it owns the call and shares the responder.
  // Failures must be caught inside it for the same reason.
  host.spawnBlocking([call = std::move(call), r] {
    try {
      // A header that was not sent becomes "", while one that cannot be decoded throws and is
      // answered as a failure. The header is read before the body, so its failure would win if
      // both were wrong.
      auto name = call.header("x-name");
      r->json({{"size", call.rawBody().size()}, {"name", name ? *name : ""}});
    } catch (const CommandFailure& f) {
      r->fail(f.what());
    }
  });
}

// Global because a command handler is a plain function without captures, and atomic because the
// test sets it while a job on another thread polls it.
std::atomic<bool> gReleased{false};
void waitForRelease(Call, std::shared_ptr<Responder> r, HostContext& host) {
  // Holds a blocking job until `gReleased` is set, so whoever calls the command must see to it
  // that the flag is set in the end.
  host.spawnBlocking([r] {
    while (!gReleased) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    r->json("released");
  });
}

// Stands in for the data worker: records what the page posts, replays a fixed opening.
class RecordingWorker : public WorkerLink {
 public:
  // Called from the server's side while the test reads `posted` from its own thread, hence the
  // lock.
  void post(nlohmann::json message) override {
    std::lock_guard g(lock);
    posted.push_back(std::move(message));
  }
  std::vector<nlohmann::json> replay() override {
    // The order matters: a page reads the manifest first and the phase second.
    return {{{"kind", "manifest"}, {"topics", {{"docList", {"documents"}}}}},
            {{"kind", "state"}, {"state", {{"phase", "open"}, {"recoveredFrom", nullptr}}}}};
  }
  // Guards `posted`. Tests lock it themselves before they look, and it is not recursive.
  std::mutex lock;
  std::vector<nlohmann::json> posted;
};

// Runs a real server for each test, on a port read back after the start. The features' commands
// are installed first, then the test's own rows, and the bridge and the server are built over the
// result.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two test-only commands beside the features' own.
    static constexpr std::string_view kMain[] = {"main"};
    // Static, as are the window labels, so that the rows and what they refer to outlive this call.
    // The last number of a row is its body limit: 64 KiB for the echo, which the test of oversized
    // bodies relies on.
    static const CommandRow kTestRows[] = {{{"echo_raw_test", echoRaw, false, 64 * 1024}, kMain},
                                           {{"wait_release_test", waitForRelease, false, 1024}, kMain}};
    installed.setup.addCommands(kTestRows);
    // And a grant no feature builds: the configuration names a command before it lands.
    installed.config.grants.push_back({"test_not_built", {"main"}, 0});
    // The extra grant without a command must not count as a fault. A failure here skips the test
    // body, but TearDown still runs.
    ASSERT_EQ(installed.setup.faults(), std::vector<std::string>{});
    folder = installed.folder.path();
    mainKey = tokens.issue("main");
    customerKey = tokens.issue("customer");
    HostContext ctx;
    ctx.states = &installed.setup.states();
    // The bridge needs this context before the server exists. The lambdas capture `this` and look
    // `server` up only when a command runs, by which time it is set.
    ctx.spawnTask = [this](std::function<void()> job) { server->spawnTask(std::move(job)); };
    ctx.spawnBlocking = [this](std::function<void()> job) { server->spawnBlocking(std::move(job)); };
    bridge = std::make_unique<Bridge>(installed.setup.commands(), ctx);
    server = std::make_unique<LoopbackServer>(
        ServerDeps{&installed.config, &tokens, bridge.get(), &worker, installed.setup.routes()});
    server->start();
    // The port is known only now. This exact text is the Host that the server accepts.
    host = "127.0.0.1:" + std::to_string(server->port());
  }
  void TearDown() override {
    // Comes before the stop: a test that ended early may have left a job polling this flag, and
    // the job must be able to finish.
    gReleased = true;
    // Null when SetUp failed before building the server.
    if (server) server->stop();
  }

  // Sends one request over a connection of its own and waits for the whole answer. The calls block
  // and throw on a network error.
  http::response<http::string_body> send(http::request<http::string_body> req) {
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->port()));
    // Filled in only when absent, so a test can send a foreign Host on purpose.
    if (req.find(http::field::host) == req.end()) req.set(http::field::host, host);
    // Sets Content-Length from the body, so the body must be complete by now.
    req.prepare_payload();
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    return res;
  }

  // Posts a command as a page would. An empty key leaves the Authorization header out altogether,
  // which is not the same as sending a wrong one.
  http::response<http::string_body> call(const std::string& name, const std::string& key,
                                         std::string body = "{}",
                                         std::string type = "application/json") {
    http::request<http::string_body> req{http::verb::post, "/ipc/" + name, 11};
    if (!key.empty()) req.set(http::field::authorization, "Bearer " + key);
    req.set(http::field::content_type, type);
    req.body() = std::move(body);
    return send(std::move(req));
  }

  // Declared first and so destroyed last: the server and the bridge are built from pointers and
  // tables that belong to it.
  testing::InstalledHost installed;
  std::filesystem::path folder;
  Tokens tokens;
  std::unique_ptr<Bridge> bridge;
  std::unique_ptr<LoopbackServer> server;
  std::string host, mainKey, customerKey;
  // Declared last and so destroyed before the server that points to it. That is why TearDown has
  // to stop the server first.
  RecordingWorker worker;
};

TEST_F(ServerTest, AnswersACommandOfTheMainWindow) {
  auto res = call("device_name", mainKey);
  EXPECT_EQ(res.result(), http::status::ok);
  EXPECT_EQ(res[http::field::content_type], "application/json");
  // The name depends on the machine, so only its type is checked.
  EXPECT_TRUE(nlohmann::json::parse(res.body()).is_string());
}

TEST_F(ServerTest, RefusesBeforeAnythingRuns) {
  // Most rows spoil one thing in an otherwise good call. The name "localhost" is refused although
  // it leads to the same socket, because the Host is compared as text; a foreign name pointed at
  // the loopback address is therefore refused too. An unknown command gets the same 403 as a
  // forbidden one, and only a granted command without a handler gets 404.
  struct Case {
    const char* id;
    std::string key, hostHeader, origin, command;
    http::status status;
    std::string text;
  } cases[] = {
      {"no key", "", host, "", "device_name", http::status::unauthorized, "missing or invalid invoke key"},
      {"wrong key", std::string(32, 'a'), host, "", "device_name", http::status::unauthorized,
       "missing or invalid invoke key"},
      {"foreign host", mainKey, "evil.example:80", "", "device_name", http::status::forbidden, "forbidden host"},
      {"localhost name", mainKey, "localhost:" + std::to_string(server->port()), "", "device_name",
       http::status::forbidden, "forbidden host"},
      {"foreign origin", mainKey, host, "http://evil.example", "device_name", http::status::forbidden,
       "forbidden origin"},
      {"null origin", mainKey, host, "null", "device_name", http::status::forbidden, "forbidden origin"},
      {"customer calls an own command", customerKey, host, "", "device_name", http::status::forbidden,
       "Command device_name not allowed by ACL"},
      {"main calls a dialog", mainKey, host, "", "plugin:dialog|open", http::status::forbidden,
       "Command plugin:dialog|open not allowed by ACL"},
      {"unknown name", mainKey, host, "", "no_such_command", http::status::forbidden,
       "Command no_such_command not allowed by ACL"},
      {"granted, not built", mainKey, host, "", "test_not_built", http::status::not_found,
       "command test_not_built not found"},
  };
  for (const auto& c : cases) {
    http::request<http::string_body> req{http::verb::post, "/ipc/" + c.command, 11};
    if (!c.key.empty()) req.set(http::field::authorization, "Bearer " + c.key);
    req.set(http::field::host, c.hostHeader);
    // An empty origin in the table means that no header is sent. The text "null", which browsers
    // send for opaque origins, is a value of its own and is refused.
    if (!c.origin.empty()) req.set(http::field::origin, c.origin);
    req.set(http::field::content_type, "application/json");
    req.body() = "{}";
    auto res = send(std::move(req));
    EXPECT_EQ(res.result(), c.status) << c.id;
    EXPECT_EQ(res.body(), c.text) << c.id;
  }
  // The page's own origin passes.
  http::request<http::string_body> own{http::verb::post, "/ipc/device_name", 11};
  own.set(http::field::authorization, "Bearer " + mainKey);
  own.set(http::field::origin, server->origin());
  EXPECT_EQ(send(std::move(own)).result(), http::status::ok);
}

TEST_F(ServerTest, CarriesRawBodiesAndDecodedHeaders) {
  http::request<http::string_body> req{http::verb::post, "/ipc/echo_raw_test", 11};
  req.set(http::field::authorization, "Bearer " + mainKey);
  req.set(http::field::content_type, "application/octet-stream");
  // %20 stands for a blank and %23 for "#", so the command sees "Shop Printer #1".
  req.set("x-name", "Shop%20Printer%20%231");
  // The length is given because the body begins with a zero byte; without it the string would be
  // empty.
  req.body() = std::string("\x00\x01\xFF", 3);
  auto res = send(std::move(req));
  ASSERT_EQ(res.result(), http::status::ok) << res.body();
  EXPECT_EQ(nlohmann::json::parse(res.body()), (nlohmann::json{{"size", 3}, {"name", "Shop Printer #1"}}));

  // The JSON call is let through to the command, whose rawBody() then throws. The missing x-name
  // is no failure.
  auto notRaw = call("echo_raw_test", mainKey, R"({"name":"x"})");
  EXPECT_EQ(notRaw.result(), http::status::bad_request);
  EXPECT_EQ(notRaw.body(), "ipc.not_raw");

  http::request<http::string_body> bad{http::verb::post, "/ipc/echo_raw_test", 11};
  bad.set(http::field::authorization, "Bearer " + mainKey);
  bad.set(http::field::content_type, "application/octet-stream");
  // Bytes outside ASCII that were not percent-encoded: the header is refused, not passed on as it
  // stands.
  bad.set("x-name", "Caf\xC3\xA9");
  bad.body() = "x";
  auto badRes = send(std::move(bad));
  EXPECT_EQ(badRes.body(), "ipc.bad_header");
}

TEST_F(ServerTest, RefusesOversizedBodiesAndBadArguments) {
  // 65537 bytes, one more than the row of echo_raw_test allows. The 65536 bytes sent next are
  // still accepted, so the limit itself is included.
  auto big = call("echo_raw_test", mainKey, std::string(64 * 1024 + 1, 'x'), "application/octet-stream");
  EXPECT_EQ(big.result(), http::status::payload_too_large);
  EXPECT_EQ(big.body(), "ipc.too_large");
  auto fits = call("echo_raw_test", mainKey, std::string(64 * 1024, 'x'), "application/octet-stream");
  EXPECT_EQ(fits.result(), http::status::ok);
  // Valid JSON, but arguments must be an object. The call after it is cut off in the middle of the
  // JSON.
  auto notObject = call("device_name", mainKey, "[1,2]");
  EXPECT_EQ(notObject.result(), http::status::bad_request);
  auto broken = call("device_name", mainKey, "{\"a\":");
  EXPECT_EQ(broken.result(), http::status::bad_request);
}

TEST_F(ServerTest, MalformedAndVanishedClientsBlockNothing) {
  // The flag is global, and the TearDown of an earlier test leaves it true.
  gReleased = false;
  // A call whose command has not answered yet must not hold up others.
  std::thread slow([this] { call("wait_release_test", mainKey); });
  // Garbage instead of HTTP.
  {
    asio::io_context ioc;
    tcp::socket s(ioc);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->port()));
    asio::write(s, asio::buffer(std::string("\x16\x03\x01garbage\r\n\r\n")));
    std::string reply(256, '\0');
    beast::error_code ec;
    // With an error code, a connection closed without an answer gives n = 0 and a failed
    // expectation instead of an exception.
    auto n = s.read_some(asio::buffer(reply), ec);
    EXPECT_NE(std::string(reply.data(), n).find("400"), std::string::npos);
  }
  // A client that sends half a header and vanishes.
  {
    asio::io_context ioc;
    tcp::socket s(ioc);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->port()));
    // The header never ends, and leaving the block closes the socket while the server is still
    // waiting for the rest.
    asio::write(s, asio::buffer(std::string("POST /ipc/device_name HTTP/1.1\r\nHost: ")));
  }
  // A client that promises a body and never sends it stays open while others are served.
  asio::io_context ioc;
  tcp::socket stalled(ioc);
  stalled.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->port()));
  // Announces 100 bytes and sends 3. The socket is declared outside a block so that it stays open
  // during the calls below.
  asio::write(stalled, asio::buffer("POST /ipc/echo_raw_test HTTP/1.1\r\nHost: " + host + "\r\nAuthorization: Bearer " +
                                    mainKey + "\r\nContent-Length: 100\r\n\r\nabc"));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(call("device_name", mainKey).result(), http::status::ok);
  // Must precede the join, as the thread is waiting for a command that ends only on this flag.
  gReleased = true;
  slow.join();
}

TEST_F(ServerTest, HeadlessCodeIsExchangedOnce) {
  std::string code = tokens.issueCode("main");
  auto exchange = [&](const std::string& c) {
    http::request<http::string_body> req{http::verb::post, "/host/session", 11};
    req.set(http::field::content_type, "application/json");
    req.body() = nlohmann::json{{"code", c}}.dump();
    return send(std::move(req));
  };
  auto first = exchange(code);
  ASSERT_EQ(first.result(), http::status::ok);
  auto body = nlohmann::json::parse(first.body());
  EXPECT_EQ(body["label"], "main");
  // The exchange hands out the key that the window already has, not a new one.
  EXPECT_EQ(body["key"], mainKey);
  // A used code and an empty one get the same 401.
  EXPECT_EQ(exchange(code).result(), http::status::unauthorized);
  EXPECT_EQ(exchange("").result(), http::status::unauthorized);
}

TEST_F(ServerTest, PageStorageSurvivesARestart) {
  auto post = [&](const std::string& key, const std::string& body) {
    http::request<http::string_body> req{http::verb::post, "/host/storage", 11};
    req.set(http::field::authorization, "Bearer " + key);
    req.set(http::field::content_type, "application/json");
    req.body() = body;
    return send(std::move(req));
  };
  EXPECT_EQ(post(mainKey, R"({"set":{"vorn-pos:till-view":"grid","theme":"dark"}})").result(), http::status::ok);
  EXPECT_EQ(post(mainKey, R"({"remove":["theme"]})").result(), http::status::ok);
  // Values must be strings. The read below also shows that nothing of the refused request was
  // kept.
  EXPECT_EQ(post(mainKey, R"({"set":{"x":1}})").result(), http::status::bad_request);
  http::request<http::string_body> get{http::verb::get, "/host/storage", 11};
  get.set(http::field::authorization, "Bearer " + mainKey);
  auto res = send(get);
  EXPECT_EQ(nlohmann::json::parse(res.body()), (nlohmann::json{{"vorn-pos:till-view", "grid"}}));
  // A print window has no storage.
  auto printKey = tokens.issue("print-job-1");
  // The key is valid, so this is a 404 for storage that does not exist and not a 401.
  EXPECT_EQ(post(printKey, R"({"set":{"a":"b"}})").result(), http::status::not_found);
  // Opens the file while the server is still running, so the changes must already be on disk and
  // not wait for the shutdown.
  PageStorage reread(folder / "local-storage.json");
  EXPECT_EQ(reread.all(), (nlohmann::json{{"vorn-pos:till-view", "grid"}}));
}

TEST_F(ServerTest, ServesTheFrontEndWithItsPolicy) {
  // Sent without a key: the front end itself has to load before a page can use one.
  http::request<http::string_body> req{http::verb::get, "/", 11};
  auto res = send(req);
  // The build embeds the front end always (it refuses to go on without one).
  ASSERT_EQ(res.result(), http::status::ok) << res.body();
  EXPECT_NE(res["Content-Security-Policy"].find("default-src 'self'"), std::string::npos);
  std::string etag(res[http::field::etag]);
  // The tag came from "/" and is sent for "/index.html". The 304 shows that both paths serve the
  // same content under the same tag.
  http::request<http::string_body> again{http::verb::get, "/index.html", 11};
  again.set(http::field::if_none_match, etag);
  EXPECT_EQ(send(again).result(), http::status::not_modified);
}

// A blocking WebSocket client: JSON text for the event channel, MessagePack for the worker
// channel. Reads have no time-out, so a message that never comes hangs the test instead of failing
// it.
class EventClient {
 public:
  EventClient(std::uint16_t port, const std::string& host, const std::string& key, const char* path = "/events")
      : ws_(ioc_) {
    asio::connect(ws_.next_layer(), std::array{tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)});
    // The key travels as a subprotocol because a browser's WebSocket cannot set an Authorization
    // header. The decorator adds it to the handshake request.
    ws_.set_option(websocket::stream_base::decorator([key](websocket::request_type& req) {
      req.set(http::field::sec_websocket_protocol, "vorn.v1, key." + key);
    }));
    // Throws when the server declines the upgrade, which is what the tests for refused keys look
    // for.
    ws_.handshake(host, path);
  }
  void sendBinary(const nlohmann::json& m) {
    auto bytes = nlohmann::json::to_msgpack(m);
    // The setting stays on the stream, so a later send() on the same client would go out as binary
    // too.
    ws_.binary(true);
    ws_.write(asio::buffer(bytes));
  }
  nlohmann::json readBinary() {
    beast::flat_buffer b;
    ws_.read(b);
    EXPECT_TRUE(ws_.got_binary());
    auto data = beast::buffers_to_string(b.data());
    return nlohmann::json::from_msgpack(data);
  }
  void send(const nlohmann::json& m) { ws_.write(asio::buffer(m.dump())); }
  nlohmann::json read() {
    beast::flat_buffer b;
    ws_.read(b);
    return nlohmann::json::parse(beast::buffers_to_string(b.data()));
  }

 private:
  // Must stay above `ws_`, which is constructed from it.
  asio::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
};

TEST_F(ServerTest, EventsFollowEachWindowsGrants) {
  EventClient mainClient(server->port(), host, mainKey);
  EventClient customer(server->port(), host, customerKey);
  mainClient.send({{"op", "listen"}, {"event", "customer-display:ready"}});
  customer.send({{"op", "listen"}, {"event", "customer-display:snapshot"}});
  // Let both subscriptions land before anything is sent.
  customer.send({{"op", "emit"}, {"event", "customer-display:ready"}, {"payload", 1}});
  // The customer window may not broadcast, yet its emit_to below is delivered: the two are granted
  // separately.
  EXPECT_EQ(customer.read()["error"], "Command plugin:event|emit not allowed by ACL");
  // Main does not listen for "x", so nothing may come back. An echo or an error would turn up in
  // the next read in place of the customer's message.
  mainClient.send({{"op", "emit_to"}, {"target", "main"}, {"event", "x"}, {"payload", 0}});
  customer.send({{"op", "emit_to"}, {"target", "main"}, {"event", "customer-display:ready"}, {"payload", {{"v", 1}}}});
  auto got = mainClient.read();
  EXPECT_EQ(got, (nlohmann::json{{"event", "customer-display:ready"}, {"payload", {{"v", 1}}}}));
  // The host's own emit, addressed to a single window.
  server->emit("customer-display:snapshot", {{"total", 100}}, std::string("customer"));
  EXPECT_EQ(customer.read()["payload"]["total"], 100);
  customer.send({{"op", "listen"}, {"event", "bad name!"}});
  EXPECT_EQ(customer.read()["error"], "invalid event name bad name!");
}

TEST_F(ServerTest, EventSocketNeedsAKey) {
  EXPECT_ANY_THROW(EventClient(server->port(), host, std::string(32, 'b')));
  auto printKey = tokens.issue("print-job-2");
  // This key is genuine, but its window has no use of the event channel, so the handshake itself
  // fails.
  EXPECT_ANY_THROW(EventClient(server->port(), host, printKey));
}

TEST_F(ServerTest, WorkerSocketCarriesMessagePackForTheMainWindowOnly) {
  EventClient page(server->port(), host, mainKey, "/worker");
  // A page that connects first learns the manifest and the latest phase.
  EXPECT_EQ(page.readBinary()["kind"], "manifest");
  EXPECT_EQ(page.readBinary()["state"]["phase"], "open");
  nlohmann::json query = {{"kind", "query"}, {"id", 1}, {"name", "docList"}, {"args", {{"after", nullptr}}}};
  page.sendBinary(query);
  // Bytes cross as bytes.
  nlohmann::json reply = {{"kind", "reply"}, {"id", 1}, {"ok", true},
                          {"value", nlohmann::json::binary({0x00, 0xFF, 0x10})}};
  // Waits for the server's thread to hand the message over: up to 200 rounds of 5 ms, about a
  // second.
  for (int i = 0; i < 200; ++i) {
    std::lock_guard g(worker.lock);
    if (!worker.posted.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  {
    std::lock_guard g(worker.lock);
    ASSERT_EQ(worker.posted.size(), 1u);
    EXPECT_EQ(worker.posted[0], query);
  }
  server->toWorkerPages(reply);
  auto got = page.readBinary();
  // MessagePack has a type of its own for bytes. Sent as JSON text, the value would not come back
  // as binary.
  ASSERT_TRUE(got["value"].is_binary());
  EXPECT_EQ(got["value"].get_binary(), (std::vector<std::uint8_t>{0x00, 0xFF, 0x10}));
  // The customer's key opens the event channel but not this one.
  EXPECT_ANY_THROW(EventClient(server->port(), host, customerKey, "/worker"));
}

TEST_F(ServerTest, WorkerMessageOverTheLimitIsAnsweredAndTheSocketStays) {
  EventClient page(server->port(), host, mainKey, "/worker");
  // Both opening messages must be taken off first, or the read further down would find them
  // instead of the refusal.
  page.readBinary();  // the manifest
  page.readBinary();  // the phase
  // A query whose rows fill the message to `size` bytes exactly.
  auto sized = [](int id, std::size_t size) {
    nlohmann::json m = {{"kind", "query"}, {"id", id}, {"name", "docList"}, {"args", {{"rows", nlohmann::json::binary({})}}}};
    // The size of everything around the rows, measured with no rows in it. The final length is
    // reached by filling up the difference, which holds only for sizes well above 65,535; a small
    // one would make the unsigned subtraction wrap.
    const std::size_t empty = nlohmann::json::to_msgpack(m).size();
    // Above 65,535 bytes a byte array's header holds 3 more length bytes than the empty one's.
    m["args"]["rows"] = nlohmann::json::binary(std::vector<std::uint8_t>(size - empty - 3, 7));
    EXPECT_EQ(nlohmann::json::to_msgpack(m).size(), size);
    return m;
  };
  // Waits until `count` messages have arrived, for up to 12000 rounds of 5 ms, a minute. It
  // returns the number actually there, so a time-out shows as a smaller count. The lock is
  // released before each sleep so that post() can get in.
  auto posted = [&](std::size_t count) {
    for (int i = 0; i < 12000; ++i) {
      {
        std::lock_guard g(worker.lock);
        if (worker.posted.size() >= count) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard g(worker.lock);
    return worker.posted.size();
  };
  page.sendBinary(sized(1, kWorkerMessageLimit));
  ASSERT_EQ(posted(1), 1u) << "a message of exactly the limit is the worker's";
  // One byte over the limit. The refusal carries the id of the query, 2, so the page can tell
  // which call failed, and it has the shape of an ordinary reply from the worker.
  page.sendBinary(sized(2, kWorkerMessageLimit + 1));
  nlohmann::json refused = page.readBinary();
  EXPECT_EQ(refused["kind"], "reply");
  EXPECT_EQ(refused["id"], 2);
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["error"]["code"], "ipc.bad_args");
  EXPECT_EQ(refused["error"]["message"], "the message is larger than the 16 MiB the data worker takes");
  // The socket goes on: the next message reaches the worker, and the refused one never did.
  nlohmann::json next = {{"kind", "query"}, {"id", 3}, {"name", "docList"}, {"args", nullptr}};
  page.sendBinary(next);
  ASSERT_EQ(posted(2), 2u);
  // Taken only after posted() has returned, since that function locks the same mutex.
  std::lock_guard g(worker.lock);
  EXPECT_EQ(worker.posted[0]["id"], 1);
  // Second in the list, directly after id 1: the refused message left no trace between them.
  EXPECT_EQ(worker.posted[1], next);
}

}  // namespace
}  // namespace vorn::host
