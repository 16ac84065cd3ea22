// Throughput of the command bridge from clients on loopback, beside a minimal Beast echo
// server on the same machine as the reference: small JSON calls per second, and raw-body
// megabytes per second. Prints one line per measurement.
#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/all_features.hpp"
#include "core/bridge.hpp"
#include "core/config.hpp"
#include "core/host_setup.hpp"
#include "core/server.hpp"
#include "core/tokens.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace vorn::host;

namespace {

constexpr int kClients = 4;
// Each side is measured in short windows that alternate with the other side's, so a
// change in the machine's load falls on both alike.
constexpr auto kWindow = std::chrono::milliseconds(500);
// At 500 ms a window, six windows give each side about 3 s of load per measurement, so a bridge
// and reference pair takes about 6 s.
constexpr int kWindows = 6;

// The reference: one coroutine per connection, answers every request with a small body.
asio::awaitable<void> echoSession(beast::tcp_stream stream) {
  // Outlives the loop's parsers because a read may take in bytes past the end of one message; they
  // stay here for the next read.
  beast::flat_buffer buffer;
  for (;;) {
    // A parser holds the state of a single message, so each request gets a new one.
    http::request_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    beast::error_code ec;
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    // A client closing its connection also ends up here, as an error code instead of an exception.
    if (ec) co_return;
    http::response<http::string_body> res{http::status::ok, 11};
    res.set(http::field::content_type, "application/json");
    // Keeps the answer small whatever comes in: "{}" is sent back as it is, while a 1 MiB body is
    // answered with the text "1048576", so the raw measurement weighs the upload alone.
    res.body() = parser.get().body().size() <= 64 ? parser.get().body() : std::to_string(parser.get().body().size());
    res.prepare_payload();
    co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
  }
}

asio::awaitable<void> echoAccept(tcp::acceptor& acceptor) {
  for (;;) {
    // Two threads run the reference's io_context, so each connection gets its own strand and its
    // handlers never overlap.
    tcp::socket s = co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()), asio::use_awaitable);
    asio::co_spawn(s.get_executor(), echoSession(beast::tcp_stream(std::move(s))), asio::detached);
  }
}

struct Result {
  double perSecond;
  double bytesPerSecond;
};

// Loads one port from kClients threads for about one window and returns the rates; it blocks until
// every client has finished.
Result drive(std::uint16_t port, const std::string& target, const std::string& key, const std::string& body,
             const std::string& type) {
  std::atomic<long> calls{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    // Capturing by reference is sound because all the threads are joined before these locals go.
    // The calls are synchronous, so the io_context is never run.
    clients.emplace_back([&] {
      asio::io_context ioc;
      beast::tcp_stream stream(ioc);
      stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
      http::request<http::string_body> req{http::verb::post, target, 11};
      req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
      if (!key.empty()) req.set(http::field::authorization, "Bearer " + key);
      req.set(http::field::content_type, type);
      req.body() = body;
      req.prepare_payload();
      beast::flat_buffer buffer;
      // The flag is looked at only between calls, so a call under way when the window ends is
      // completed and counted.
      while (!stop) {
        http::write(stream, req);
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        // Any answer but 200 ends the whole process, so failed calls can't pass for throughput.
        if (res.result() != http::status::ok) {
          std::fprintf(stderr, "unexpected answer %d: %s\n", res.result_int(), res.body().c_str());
          std::exit(1);
        }
        ++calls;
      }
    });
  }
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kWindow);
  stop = true;
  for (auto& t : clients) t.join();
  // Read after the joins, so the time of those last calls is in the divisor: if they take 20 ms
  // past the window, the count is divided by about 0.52 s.
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Only request body bytes count, not headers or answers.
  return {calls / secs, calls * static_cast<double>(body.size()) / secs};
}

// The bridge and the reference, window by window in turn; each answer is the rate over all
// of its windows.
std::pair<Result, Result> interleaved(std::uint16_t bridgePort, const std::string& target, const std::string& key,
                                      std::uint16_t refPort, const std::string& body, const std::string& type) {
  Result bridge{0, 0};
  Result reference{0, 0};
  for (int i = 0; i < kWindows; ++i) {
    Result b = drive(bridgePort, target, key, body, type);
    Result r = drive(refPort, "/", "", body, type);
    // Adding a sixth of each window's rate gives the plain mean, every window weighing the same.
    bridge.perSecond += b.perSecond / kWindows;
    bridge.bytesPerSecond += b.bytesPerSecond / kWindows;
    reference.perSecond += r.perSecond / kWindows;
    reference.bytesPerSecond += r.bytesPerSecond / kWindows;
  }
  return {bridge, reference};
}

void sizeOfRaw(Call call, std::shared_ptr<Responder> r, HostContext&) { r->json(call.rawBody().size()); }

}  // namespace

int main() {
  // The bridge, with one raw-body command beside device_name.
  auto folder = std::filesystem::temp_directory_path() / "vorn-bridge-bench";
  std::filesystem::create_directories(folder);
  AppConfig config = buildConfig();
  HostSetup setup(config, folder);
  installAllFeatures(setup);
  static constexpr std::string_view kMain[] = {"main"};
  static const CommandRow kBenchRows[] = {{{"bench_raw_size", sizeOfRaw, false, 64 * 1024 * 1024}, kMain}};
  setup.addCommands(kBenchRows);
  Tokens tokens;
  std::string key = tokens.issue("main");
  // Breaks a circle: the server needs the bridge, the bridge needs ctx, and spawnTask needs the
  // server. The lambda holds this pointer by reference, so it must be set before any task is
  // spawned.
  LoopbackServer* running = nullptr;
  HostContext ctx;
  ctx.states = &setup.states();
  ctx.spawnTask = [&running](std::function<void()> job) { running->spawnTask(std::move(job)); };
  Bridge bridge(setup.commands(), ctx);
  LoopbackServer server({&config, &tokens, &bridge, nullptr, setup.routes()}, 2, 2);
  running = &server;
  server.start();

  asio::io_context refIoc;
  // Port 0 lets the system pick a free one, read back below through local_endpoint.
  tcp::acceptor acceptor(refIoc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  // Spawned before the threads start, since run() returns at once when it has no work.
  asio::co_spawn(refIoc, echoAccept(acceptor), asio::detached);
  std::vector<std::thread> refThreads;
  for (int i = 0; i < 2; ++i) refThreads.emplace_back([&] { refIoc.run(); });
  auto refPort = acceptor.local_endpoint().port();

  const std::string raw(1 << 20, 'x');
  auto [bridgeSmall, refSmall] =
      interleaved(server.port(), "/ipc/device_name", key, refPort, "{}", "application/json");
  auto [bridgeRaw, refRaw] =
      interleaved(server.port(), "/ipc/bench_raw_size", key, refPort, raw, "application/octet-stream");
  std::printf("small JSON calls/s: bridge %.0f, reference %.0f (%.0f%%)\n", bridgeSmall.perSecond,
              refSmall.perSecond, 100 * bridgeSmall.perSecond / refSmall.perSecond);
  // MB here is 1,000,000 bytes, so 100 bodies of 1 MiB a second print as 105.
  std::printf("raw body MB/s (1 MiB bodies): bridge %.0f, reference %.0f (%.0f%%)\n",
              bridgeRaw.bytesPerSecond / 1e6, refRaw.bytesPerSecond / 1e6,
              100 * bridgeRaw.bytesPerSecond / refRaw.bytesPerSecond);
  server.stop();
  // The accept loop never ends by itself, so without the stop run() would not return and the joins
  // would hang.
  refIoc.stop();
  for (auto& t : refThreads) t.join();
  std::filesystem::remove_all(folder);
}
