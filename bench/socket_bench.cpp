// What the page's worker socket adds to the worker's own time, on a copy of the benchmark
// shop (bench_shop.hpp): the real binary (VORN_POS_BIN) headless on one copy, a client on
// loopback that speaks the page's protocol; beside it, the same operations asked of a
// worker in this process on another copy (no socket). Figures, interleaved round by round,
// median and worst:
//   - a cheap command (productSave) and a 10-line till sale (posCheckout), through the
//     socket and in the worker;
//   - trivial queries (appOrganization) a second with 1 and with 8 clients at once, beside a
//     bare Beast WebSocket echo server (TCP_NODELAY on its sockets) answering messages of the
//     same size, with 1 and 8 clients.
// The load average is printed with the figures.
//
// Usage: VORN_POS_BIN=build-bench/host/vorn-pos socket_bench [small] [rounds]
#include <fcntl.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "areas/all_areas.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"

// Measures two ways of reaching the same worker code and reduces the samples to a median and a
// worst value. run() lays out a temporary folder with two database copies, then Host starts the
// binary on one and trades the code in its printed address for a session key. Client uses that
// port and key to open a WebSocket, and waitOpen must succeed before the first ask. The timed
// calls go in turn to the socket client and to the in-process WorkerDriver, and spread and the
// print lambdas turn the samples into the report. The echo server runs on its own io_context and
// two threads, which are stopped and joined at the end of run.
extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the first three fields of the line, the averages over 1, 5 and 15 minutes. If the file
// can't be read the strings stay empty and the result is just two spaces.
std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// The real binary, headless, on its own application folder.
class Host {
 public:
  // Returns once the child has printed its address line and answered the session request, so
  // port() and key() are usable as soon as the object exists. Both steps block.
  Host(const std::string& bin, const std::filesystem::path& home) {
    // Made before the child starts, because HOME is pointed at this folder below.
    std::filesystem::create_directories(home / "user");
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, which is how its address line
    // reaches this process. The read end is of no use to the child, so it is closed there.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      // These are dropped so the child sees neither the caller's display nor the caller's own home
      // and settings. The three folder variables are added again below, and leaving the old
      // entries in would give the child two values for one name.
      if (v.starts_with("VORN_POS_HOME=") || v.starts_with("DISPLAY=") || v.starts_with("HOME=") ||
          v.starts_with("XDG_CONFIG_HOME=") || v.starts_with("WAYLAND_DISPLAY="))
        continue;
      env.push_back(v);
    }
    env.push_back("VORN_POS_HOME=" + home.string());
    env.push_back("HOME=" + (home / "user").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "user" / ".config").string());
    std::vector<char*> envp;
    // The pointers refer to the strings inside env, so env must not grow or change between here
    // and posix_spawn.
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = bin;
    std::string headless = "--headless";
    char* argv[] = {program.data(), headless.data(), nullptr};
    // posix_spawn doesn't search PATH, so bin must be a path to the file. It reports failure
    // through its return value, not through errno.
    if (posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv, envp.data()) != 0)
      throw std::runtime_error("could not start " + bin);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, read gets end of file if the child exits
    // before printing a line. Left open, the loop below would wait forever.
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // http://127.0.0.1:<port>/index.html#code=<code>
    const auto colon = line.find(':', 7);
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
    // The code is what follows "#code=", whose six characters are skipped.
    const std::string code = line.substr(line.find("#code=") + 6);
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
    http::request<http::string_body> req{http::verb::post, "/host/session", 11};
    req.set(http::field::host, hostHeader());
    req.set(http::field::content_type, "application/json");
    req.body() = json{{"code", code}}.dump();
    // Sets Content-Length from the body, so it must come after the body is assigned.
    req.prepare_payload();
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    key_ = json::parse(res.body())["key"];
  }
  // Waits for the child to end after the signal, so no process or zombie is left behind when the
  // object is gone.
  ~Host() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  std::uint16_t port() const { return port_; }
  const std::string& key() const { return key_; }
  std::string hostHeader() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = 0;
  std::uint16_t port_ = 0;
  std::string key_;
};

// A client of a WebSocket as a browser is one: TCP_NODELAY on its socket.
class Client {
 public:
  // Connects and completes the handshake before returning, and throws if either fails. An empty
  // key leaves the subprotocol header out, which is how the echo server is reached. The decorator
  // runs while the upgrade request is built, so it must be set before handshake. Binary mode is
  // needed because the messages are MessagePack.
  Client(std::uint16_t port, const std::string& host, const std::string& key, const char* path) : ws_(ioc_) {
    ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    ws_.next_layer().set_option(tcp::no_delay(true));
    if (!key.empty()) {
      ws_.set_option(websocket::stream_base::decorator([key](websocket::request_type& req) {
        req.set(http::field::sec_websocket_protocol, "vorn.v1, key." + key);
      }));
    }
    ws_.handshake(host, path);
    ws_.binary(true);
  }
  void sendBytes(const std::vector<std::uint8_t>& bytes) { ws_.write(asio::buffer(bytes)); }
  void send(const json& message) { sendBytes(json::to_msgpack(message)); }
  std::string readBytes() {
    // read appends to the buffer, so without this a message would come back with the earlier ones
    // in front of it.
    buffer_.clear();
    ws_.read(buffer_);
    return beast::buffers_to_string(buffer_.data());
  }
  json read() { return json::from_msgpack(readBytes()); }
  // The reply to one call of this client.
  json ask(const char* kind, const std::string& name, const json& args) {
    // Ids count up from nextId_, so the first call of a new client carries 1.
    const std::int64_t id = ++nextId_;
    send({{"kind", kind}, {"id", id}, {"name", name}, {"args", args}});
    for (;;) {
      // Messages that aren't the reply to this id, such as state notices, are read and dropped.
      // That is why a client can have one call in flight at a time: a second reply would be lost
      // here.
      json m = read();
      if (m["kind"] == "reply" && m["id"] == id) {
        if (m["ok"] != true) throw std::runtime_error(name + " was refused: " + m.dump());
        return m["value"];
      }
    }
  }
  // The next ask uses first + 1, since the counter is raised before use.
  void idsFrom(std::int64_t first) { nextId_ = first; }
  // Asks for the shop to be opened and reads until the phase is "open". The three phases of work
  // in progress keep it waiting, other kinds of message are ignored, and a different or absent
  // phase throws instead of waiting for ever.
  void waitOpen() {
    send({{"kind", "start"}});
    for (;;) {
      json m = read();
      if (m["kind"] == "state") {
        const std::string phase = m["state"].value("phase", "");
        if (phase == "open") return;
        if (phase != "opening" && phase != "migrating" && phase != "recovering")
          throw std::runtime_error("the shop did not open: " + m.dump());
      }
    }
  }

 private:
  // Declared before ws_, which is built on it: members are constructed in this order and destroyed
  // in reverse, so the context outlives the stream.
  asio::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
  std::int64_t nextId_ = 0;
};

// The reference: a bare Beast WebSocket echo server, TCP_NODELAY on every accepted socket.
asio::awaitable<void> echoSession(tcp::socket socket) {
  websocket::stream<tcp::socket> ws(std::move(socket));
  beast::error_code ec;
  // Errors arrive in ec here and below, so a client that disconnects ends the coroutine quietly,
  // and the socket closes with ws.
  co_await ws.async_accept(asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return;
  beast::flat_buffer buffer;
  for (;;) {
    co_await ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    // The reply goes out as the kind of frame that came in, text or binary.
    ws.binary(ws.got_binary());
    co_await ws.async_write(buffer.data(), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    // Empties the buffer for the next read, which appends. Without it each echo would repeat the
    // messages before it.
    buffer.consume(buffer.size());
  }
}

// The acceptor is held by reference and must outlive this coroutine, which loops until its context
// stops.
asio::awaitable<void> echoAccept(tcp::acceptor& acceptor) {
  for (;;) {
    // Two threads run the context, so each connection gets its own strand, which keeps the
    // handlers of one session from running at the same time.
    tcp::socket s = co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()), asio::use_awaitable);
    s.set_option(tcp::no_delay(true));
    asio::co_spawn(s.get_executor(), echoSession(std::move(s)), asio::detached);
  }
}

struct Spread {
  double median;
  double worst;
};

// Sorts its own copy, so the caller's samples keep their order. The list must not be empty. Nine
// samples give index 4, the middle one; an even count gives the upper of the two middle values,
// index 3 of 6. The worst is the largest for times, and the smallest for rates, where
// higherIsWorse is false.
Spread spread(std::vector<double> xs, bool higherIsWorse = true) {
  std::sort(xs.begin(), xs.end());
  return {xs[xs.size() / 2], higherIsWorse ? xs.back() : xs.front()};
}

// Calls a second over `clients` connections at once, each one call at a time.
double rate(int clients, const std::function<std::unique_ptr<Client>(int)>& connect,
            const std::function<void(Client&)>& call) {
  std::vector<std::unique_ptr<Client>> conns;
  // The connections are made before the clock starts, so handshakes don't count in the rate.
  for (int i = 0; i < clients; ++i) conns.push_back(connect(i));
  std::atomic<long> calls{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (auto& c : conns) {
    // The plain pointer is taken now and copied into the thread, while conns keeps ownership until
    // the threads have been joined.
    threads.emplace_back([&, client = c.get()] {
      while (!stop) {
        call(*client);
        ++calls;
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  stop = true;
  for (auto& t : threads) t.join();
  // A call under way when stop is set still finishes and is counted, so the time is read after the
  // joins and includes it. For example, 20000 calls in 1002 ms give about 19960 a second.
  return static_cast<double>(calls) / (msSince(start) / 1000);
}

}  // namespace

// Returns 2 when the binary isn't named. Other failures leave as exceptions for main to report.
int run(int argc, char** argv) {
  const char* bin = std::getenv("VORN_POS_BIN");
  if (!bin) {
    std::fprintf(stderr, "VORN_POS_BIN names the binary\n");
    return 2;
  }
  vorn::bench::ShopSize size;
  int rounds = 9;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "small") {
      size.products = 10000;
      size.parties = 10000;
      size.documents = 100000;
    } else {
      // An argument other than "small" is taken as the round count, with a floor of 5. Text that
      // isn't a number becomes 0 in atoi and so also gives 5.
      rounds = std::max(5, std::atoi(argv[i]));
    }
  }
  const auto shop = vorn::bench::ensureShop(size);
  // The process id keeps runs at the same time out of each other's folders.
  const auto folder = std::filesystem::temp_directory_path() / ("vorn-socket-bench-" + std::to_string(::getpid()));
  const auto appHome = folder / "app";
  std::filesystem::create_directories(appHome / "db");
  // Replaces the mode left by the umask with full access for the owner and none for others.
  std::filesystem::permissions(appHome, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  std::filesystem::permissions(appHome / "db", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  // The saves and sales below write to the database, so they go to a copy and the kept shop stays
  // the same for later runs. The copy must be in place before Host starts the binary.
  std::filesystem::copy_file(shop.file, appHome / "db" / "vorn.db");
  const auto inProcess = vorn::bench::workingCopy(shop, folder / "worker");
  std::printf("shop: %d products, %d parties, %d documents\n", size.products, size.parties, size.documents);
  std::fflush(stdout);

  // The time covers the start of the process, the session request, the handshake and the opening
  // of the shop.
  auto started = Clock::now();
  Host host(bin, appHome);
  Client page(host.port(), host.hostHeader(), host.key(), "/worker");
  page.waitOpen();
  std::printf("the binary opened its copy in %.1f s\n", msSince(started) / 1000);
  vorn::data::WorkerOptions options;
  options.databasePath = inProcess;
  options.areas = vorn::areas::allAreas();
  // No safety copies on this side: the timers never fire.
  options.timers = [](std::int64_t, std::function<void()>) { return std::function<void()>([] {}); };
  vorn::bench::WorkerDriver worker(std::move(options));

  // Ten products for the sale, on both sides.
  const std::string walkIn = page.ask("query", "posSetup", json::object())["walkInId"];
  // Ids are asked of each side separately, because the two databases are written independently
  // from here on.
  const std::string walkInHere = worker.query("posSetup", json::object())["walkInId"];
  json lines = json::array(), linesHere = json::array();
  std::int64_t total = 0;
  auto product = [](int i, const std::string& tag) {
    return json{{"id", nullptr},
                {"input", {{"name", "Socket bench " + tag + std::to_string(i)}, {"unit", "Pcs"},
                           {"inventoryEnabled", false}, {"saleRate", 1000 + 100 * i}}}};
  };
  for (int i = 0; i < 10; ++i) {
    const json id = page.ask("command", "productSave", product(i, "item "))["id"];
    const json idHere = worker.command("productSave", product(i, "item "))["id"];
    const std::int64_t rate = 1000 + 100 * i;
    // Comes to 10 × 1000 + 100 × 45 = 14500, and checkout sends it with the lines. The rate
    // formula is the one product() uses for saleRate, so the two must change together.
    total += rate;
    lines.push_back({{"productId", id}, {"description", "item"}, {"qty", 1000}, {"rate", rate}, {"taxIds", json::array()}});
    linesHere.push_back({{"productId", idHere}, {"description", "item"}, {"qty", 1000}, {"rate", rate}, {"taxIds", json::array()}});
  }
  auto checkout = [&](const json& ls, const std::string& party) {
    return json{{"draft", {{"type", "invoice"}, {"discountLevel", "overall"}, {"shipping", 0}, {"lines", ls}}},
                {"paid", true},
                {"total", total},
                {"partyId", party},
                {"issueDate", "2026-01-02"}};
  };

  std::vector<double> saveSocket, saveWorker, saleSocket, saleWorker;
  // Round 0 warms up both sides and isn't recorded, so 9 rounds run ten times and keep nine
  // samples. Building the JSON arguments falls inside the timed span on both sides.
  for (int r = 0; r <= rounds; ++r) {
    auto t = Clock::now();
    page.ask("command", "productSave", product(r, "round "));
    if (r > 0) saveSocket.push_back(msSince(t));
    t = Clock::now();
    worker.command("productSave", product(r, "round "));
    if (r > 0) saveWorker.push_back(msSince(t));
    t = Clock::now();
    page.ask("command", "posCheckout", checkout(lines, walkIn));
    if (r > 0) saleSocket.push_back(msSince(t));
    t = Clock::now();
    worker.command("posCheckout", checkout(linesHere, walkInHere));
    if (r > 0) saleWorker.push_back(msSince(t));
  }
  // The closing factor divides the socket median by the worker median, so 2.40 ms against 2.00 ms
  // prints 1.20x. With VORN_BENCH_SAMPLES set, the raw times go to stderr in the order they were
  // measured.
  auto line = [](const char* what, const std::vector<double>& through, const std::vector<double>& in) {
    const Spread s = spread(through), w = spread(in);
    if (std::getenv("VORN_BENCH_SAMPLES")) {
      for (double x : through) std::fprintf(stderr, "%.2f ", x);
      std::fprintf(stderr, "| ");
      for (double x : in) std::fprintf(stderr, "%.2f ", x);
      std::fprintf(stderr, "\n");
    }
    std::printf("%-34s socket median %7.2f ms (worst %7.2f)   in the worker %7.2f ms (worst %7.2f)   %.2fx\n",
                what, s.median, s.worst, w.median, w.worst, s.median / w.median);
  };
  std::printf("load average before the rounds: %s\n", loadAverage().c_str());
  line("productSave", saveSocket, saveWorker);
  line("posCheckout (10 lines, paid)", saleSocket, saleWorker);

  // Trivial queries a second, beside the echo reference with messages of the same size.
  asio::io_context refIoc;
  // Port 0 lets the system pick a free port, which is read back below for the clients.
  tcp::acceptor acceptor(refIoc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  asio::co_spawn(refIoc, echoAccept(acceptor), asio::detached);
  std::vector<std::thread> refThreads;
  // The accept coroutine was spawned first, which gives the context work to do. Without it run()
  // could return at once and end the threads.
  for (int i = 0; i < 2; ++i) refThreads.emplace_back([&] { refIoc.run(); });
  const auto refPort = acceptor.local_endpoint().port();
  const auto question = json::to_msgpack({{"kind", "query"}, {"id", 1}, {"name", "appOrganization"}, {"args", json::object()}});
  std::vector<double> one, eight, refOne, refEight;
  auto toWorker = [&](int i) {
    auto c = std::make_unique<Client>(host.port(), host.hostHeader(), host.key(), "/worker");
    // Gives the connections of one round separate id ranges: client 0 starts at 1000000001 and
    // client 7 at 8000000001, which needs 64 bits.
    c->idsFrom(std::int64_t{1'000'000'000} * (i + 1));
    return c;
  };
  auto toEcho = [&](int) { return std::make_unique<Client>(refPort, "127.0.0.1:" + std::to_string(refPort), "", "/"); };
  auto askWorker = [](Client& c) { c.ask("query", "appOrganization", json::object()); };
  // Sends bytes encoded beforehand and doesn't decode the echo, so MessagePack work is left out of
  // the reference figure.
  auto askEcho = [&question](Client& c) {
    c.sendBytes(question);
    c.readBytes();
  };
  // Half the rounds, but at least 5: 9 gives 5 and 20 gives 10. Each rate call lasts at least a
  // second, so a pass takes four seconds or more.
  for (int r = 0; r < std::max(5, rounds / 2); ++r) {
    one.push_back(rate(1, toWorker, askWorker));
    refOne.push_back(rate(1, toEcho, askEcho));
    eight.push_back(rate(8, toWorker, askWorker));
    refEight.push_back(rate(8, toEcho, askEcho));
  }
  // Here a factor below 1 means the worker socket is slower than the echo: 30000 against 40000 a
  // second prints 0.75x.
  auto rates = [](const char* what, const std::vector<double>& got, const std::vector<double>& ref) {
    const Spread g = spread(got, false), e = spread(ref, false);
    std::printf("%-34s worker socket median %8.0f/s (worst %8.0f)   echo reference %8.0f/s (worst %8.0f)   %.2fx\n",
                what, g.median, g.worst, e.median, e.worst, g.median / e.median);
  };
  {
    // What the worker alone answers a second, one call at a time (no socket, no host).
    std::vector<double> alone;
    for (int r = 0; r < 5; ++r) {
      long n = 0;
      const auto start = Clock::now();
      // The clock is checked between queries, so the last one can run past 500 ms. The division
      // below uses the time that really passed.
      while (msSince(start) < 500) {
        worker.query("appOrganization", json::object());
        ++n;
      }
      alone.push_back(static_cast<double>(n) / (msSince(start) / 1000));
    }
    const Spread a = spread(alone, false);
    std::printf("%-34s in the worker alone median %8.0f/s (worst %8.0f)\n", "appOrganization, 1 caller", a.median, a.worst);
  }
  rates("appOrganization, 1 client", one, refOne);
  rates("appOrganization, 8 clients", eight, refEight);
  std::printf("load average after: %s\n", loadAverage().c_str());
  // echoAccept loops without end, so run() returns only once the context is stopped. Joining first
  // would hang.
  refIoc.stop();
  for (auto& t : refThreads) t.join();
  std::filesystem::remove_all(folder);
  return 0;
}

int main(int argc, char** argv) {
  // Caught here so that the binary started for the run is stopped on the way out.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "socket_bench: %s\n", e.what());
    return 1;
  }
}
