// Receipts through serial ports: pseudo-terminals stand in for the ports (the port list is the
// printing feature's SerialPortSource), and a fake /sys tree for the system's own list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/states.hpp"
#include "printing/commands.generated.hpp"
#include "printing/serial_ports.hpp"
#include "store_test_support.hpp"

namespace vorn::host {
namespace {

using namespace testing;
using namespace printing;
using Clock = std::chrono::steady_clock;

// A pseudo-terminal: the port side is what the command opens, the printer side reads.
struct Pty {
  Pty() {
    char name[256];
    if (::openpty(&printer, &port, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    path = name;
    termios tio{};
    ::tcgetattr(printer, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(printer, TCSANOW, &tio);
  }
  ~Pty() {
    ::close(port);
    ::close(printer);
  }
  // Reads for `ms` after the last byte; each run of bytes that arrives without a gap of
  // `gapMs` counts as one chunk.
  struct Chunk {
    std::string bytes;
    Clock::time_point at;
  };
  std::vector<Chunk> read(int quietMs, int gapMs = 12) {
    std::vector<Chunk> chunks;
    Clock::time_point last{};
    for (;;) {
      pollfd p{printer, POLLIN, 0};
      if (::poll(&p, 1, quietMs) <= 0) break;
      char buffer[8192];
      ssize_t n = ::read(printer, buffer, sizeof buffer);
      if (n <= 0) break;
      auto now = Clock::now();
      if (chunks.empty() || now - last > std::chrono::milliseconds(gapMs)) chunks.push_back({"", now});
      chunks.back().bytes.append(buffer, static_cast<std::size_t>(n));
      last = now;
    }
    return chunks;
  }
  int printer = -1, port = -1;
  std::string path;
};

class SerialPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    states.manage<SerialPortSource>().list = [this] { return ports; };
    host.states = &states;
    ports = std::vector<SerialPort>{{"ttyUSB0", "USB serial port", "usb", pty.path}};
  }
  std::shared_ptr<Recorder> print(std::optional<std::string> body, Headers headers) {
    Call c;
    c.raw = body.has_value();
    if (body) c.body = std::move(*body);
    c.headers = std::move(headers);
    auto r = std::make_shared<Recorder>();
    printRawSerialCommand(std::move(c), r, host);
    EXPECT_EQ(r->answers, 1);
    return r;
  }
  static Headers headers(std::string port = "ttyUSB0", std::string baud = "9600", std::string chunk = "1024",
                         std::string delay = "0") {
    return {{"x-port", port}, {"x-baud", baud}, {"x-chunk", chunk}, {"x-delay", delay}};
  }

  Pty pty;
  std::optional<std::vector<SerialPort>> ports;
  ManagedStates states;
  HostContext host;
};

TEST_F(SerialPrint, WritesInChunksWithThePausesBetweenThem) {
  std::string body(1000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  std::vector<Pty::Chunk> chunks;
  std::thread printer([&] { chunks = pty.read(400); });
  const auto started = Clock::now();
  auto r = print(body, headers("ttyUSB0", "115200", "256", "25"));
  printer.join();
  ASSERT_EQ(r->failure, "");
  std::string got;
  for (const auto& c : chunks) got += c.bytes;
  EXPECT_TRUE(got == body);  // raw: no byte added, dropped or translated
  ASSERT_FALSE(chunks.empty());
  // The reader sees each piece as it arrives, or, when it is late itself (a busy machine),
  // several pieces at once. Either way the writer may never be ahead of its pacing: by any
  // read, at most one piece of 256 more than the pauses since the start allow has arrived.
  std::size_t arrived = 0;
  for (const auto& c : chunks) {
    arrived += c.bytes.size();
    const auto pauses = (c.at - started) / std::chrono::milliseconds(25);
    EXPECT_LE(arrived, 256 * (1 + static_cast<std::size_t>(pauses))) << "ahead of the pacing";
  }
  // Four pieces: three pauses of 25 ms between the first and the last.
  EXPECT_GE(chunks.back().at - started, std::chrono::milliseconds(75));
  // On a calm machine each piece arrives on its own.
  if (chunks.size() == 4) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(chunks[i].bytes.size(), i < 3 ? 256u : 232u);
  }
}

TEST_F(SerialPrint, HeadersAreCheckedInOrderWithTheirOwnKeys) {
  struct Case {
    const char* id;
    std::optional<std::string> body;
    Headers headers;
    std::string failure;  // "" prints
  } cases[] = {
      {"named arguments", std::nullopt, headers("%zz"), "ipc.not_raw"},
      {"empty body", "", {}, "print.empty"},
      {"too big", std::string(8'388'609, 'x'), {}, "print.too_big"},
      {"no port", "x", {{"x-baud", "9600"}, {"x-chunk", "16"}, {"x-delay", "0"}}, "ipc.bad_header"},
      {"baud 9600", "x", headers("ttyUSB0", "9600"), ""},
      {"baud +9600", "x", headers("ttyUSB0", "+9600"), ""},
      {"baud 115200", "x", headers("ttyUSB0", "115200"), ""},
      {"baud 9601", "x", headers("ttyUSB0", "9601"), "print.bad_baud"},
      {"baud 4800", "x", headers("ttyUSB0", "4800"), "print.bad_baud"},
      {"baud 1200", "x", headers("ttyUSB0", "1200"), "print.bad_baud"},
      {"baud blank before", "x", headers("ttyUSB0", " 9600"), "print.bad_baud"},
      {"baud blank after", "x", headers("ttyUSB0", "9600 "), "print.bad_baud"},
      {"baud missing", "x", {{"x-port", "ttyUSB0"}}, "ipc.bad_header"},
      {"chunk 16", "x", headers("ttyUSB0", "9600", "16"), ""},
      {"chunk 4096", "x", headers("ttyUSB0", "9600", "4096"), ""},
      {"chunk 15", "x", headers("ttyUSB0", "9600", "15"), "print.bad_pacing"},
      {"chunk 4097", "x", headers("ttyUSB0", "9600", "4097"), "print.bad_pacing"},
      {"delay 500", "x", headers("ttyUSB0", "9600", "16", "500"), ""},
      {"delay 501", "x", headers("ttyUSB0", "9600", "16", "501"), "print.bad_pacing"},
      {"delay -1", "x", headers("ttyUSB0", "9600", "16", "-1"), "print.bad_pacing"},
      {"delay missing", "x", {{"x-port", "ttyUSB0"}, {"x-baud", "9600"}, {"x-chunk", "16"}}, "ipc.bad_header"},
      {"bad baud before bad pacing", "x", headers("ttyUSB0", "1", "1", "999"), "print.bad_baud"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(print(c.body, c.headers)->failure, c.failure) << c.id;
    pty.read(20);
  }
}

// Only a listed port that is a terminal is opened; anything else is a missing port and
// nothing is written anywhere.
TEST_F(SerialPrint, OpensOnlyAListedTerminal) {
  TempDir tmp;
  const fs::path lookalike = tmp.path() / "ttyUSB9";
  spit(lookalike, "");
  fs::create_symlink(pty.path, tmp.path() / "ttyUSB8");
  ports->push_back({"ttyUSB9", "USB serial port", "usb", lookalike});
  ports->push_back({"ttyUSB8", "USB serial port", "usb", tmp.path() / "ttyUSB8"});

  EXPECT_EQ(print("x", headers("ttyUSB1"))->failure, "print.port_missing");        // not listed
  EXPECT_EQ(print("x", headers(pty.path))->failure, "print.port_missing");         // a path, not a name
  EXPECT_EQ(print("x", headers("..%2FttyUSB0"))->failure, "print.port_missing");
  EXPECT_EQ(print("x", headers("ttyusb0"))->failure, "print.port_missing");        // names match exactly
  EXPECT_EQ(print("x", headers("ttyUSB9"))->failure, "print.port_missing");        // a regular file
  EXPECT_EQ(slurp(lookalike), "");
  EXPECT_EQ(print("x", headers("ttyUSB8"))->failure, "print.port_missing");        // a link is not followed
  EXPECT_TRUE(pty.read(50).empty());

  // Held by another program: it keeps the port.
  int other = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(print("x", headers())->failure, "print.port_missing");
  ::close(other);
  EXPECT_EQ(print("x", headers())->failure, "");

  ports.reset();  // the list cannot be read
  EXPECT_EQ(print("x", headers())->failure, "print.port_missing");
}

// A printer that stops taking bytes: the write gives up after its time-out.
TEST(SerialWrite, AFullPortTimesOut) {
  Pty pty;
  SerialWrite how;
  how.chunk = 4096;
  how.timeout = std::chrono::milliseconds(300);
  auto start = Clock::now();
  EXPECT_EQ(writeSerial(pty.path, std::string(1 << 20, 'x'), how), "print.port_timeout");
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST(SerialPorts, NaturalOrderKeepsEqualKeysInTheirOrder) {
  std::vector<SerialPort> ports;
  for (const char* n : {"COM10", "COM2", "COM01", "COM1A", "COM1", "COM99999999999"})
    ports.push_back({n, "d", "other", ""});
  sortNaturally(ports);
  std::vector<std::string> names;
  for (const auto& p : ports) names.push_back(p.name);
  // COM99999999999 does not fit 32 bits: number 0, first of its prefix (a stable sort keeps
  // COM01 before COM1, their keys are equal).
  EXPECT_EQ(names, (std::vector<std::string>{"COM99999999999", "COM01", "COM1", "COM2", "COM10", "COM1A"}));
}

TEST(SerialPorts, ListsUsbBluetoothAndRealUartsFromTheSystem) {
  TempDir tmp;
  const fs::path sys = tmp.path() / "sys", tty = sys / "class/tty", byId = tmp.path() / "by-id";
  // A USB adapter: tty -> port -> interface -> device, whose texts name it.
  const fs::path usbDevice = sys / "devices/usb1/1-1", usbPort = usbDevice / "1-1:1.0/ttyUSB0";
  fs::create_directories(usbPort);
  spit(usbDevice / "manufacturer", "  Prolific Technology Inc. \n");
  spit(usbDevice / "product", "USB-Serial Controller\n");
  fs::create_directories(tty / "ttyUSB0");
  fs::create_directory_symlink(usbPort, tty / "ttyUSB0/device");
  // A USB printer with no texts, described by its by-id link; another with nothing at all.
  fs::create_directories(tty / "ttyACM1");
  fs::create_directories(tty / "ttyUSB10");
  fs::create_directories(byId);
  fs::create_symlink("../../ttyACM1", byId / "usb-EPSON_TM-T20III_X7F1-if00");
  fs::create_directories(tty / "rfcomm0");
  fs::create_directories(tty / "ttyS0");
  spit(tty / "ttyS0/type", "4\n");  // a 16550A behind it
  fs::create_directories(tty / "ttyS1");
  spit(tty / "ttyS1/type", "0\n");  // an empty slot
  for (const char* other : {"tty0", "ptmx", "console", "ttyS2"}) fs::create_directories(tty / other);

  auto ports = listSerialPorts({tty, byId, "/dev"});
  ASSERT_TRUE(ports);
  nlohmann::json got = nlohmann::json::array();
  for (const auto& p : *ports) got.push_back({p.name, p.kind, p.description, p.device.string()});
  EXPECT_EQ(got, nlohmann::json::parse(R"([
    ["rfcomm0", "bluetooth", "Bluetooth serial port", "/dev/rfcomm0"],
    ["ttyACM1", "usb", "EPSON TM-T20III X7F1", "/dev/ttyACM1"],
    ["ttyS0", "other", "Serial port", "/dev/ttyS0"],
    ["ttyUSB0", "usb", "Prolific Technology Inc. USB-Serial Controller", "/dev/ttyUSB0"],
    ["ttyUSB10", "usb", "USB serial port", "/dev/ttyUSB10"]
  ])"));

  EXPECT_FALSE(listSerialPorts({tmp.path() / "none", byId, "/dev"}));
}

TEST(SerialPorts, TheCommandAnswersTheListAsThePageReadsIt) {
  ManagedStates states;
  states.manage<SerialPortSource>().list = [] {
    return std::optional<std::vector<SerialPort>>(
        std::vector<SerialPort>{{"rfcomm0", "Bluetooth serial port", "bluetooth", "/dev/rfcomm0"},
                                {"ttyUSB0", "USB serial port", "usb", "/dev/ttyUSB0"}});
  };
  HostContext host;
  host.states = &states;
  auto r = std::make_shared<Recorder>();
  listSerialPortsCommand(Call{}, r, host);
  EXPECT_EQ(r->value, nlohmann::json::parse(R"([
    {"name": "rfcomm0", "description": "Bluetooth serial port", "kind": "bluetooth", "isBluetooth": true},
    {"name": "ttyUSB0", "description": "USB serial port", "kind": "usb", "isBluetooth": false}
  ])"));
  states.state<SerialPortSource>().list = [] { return std::optional<std::vector<SerialPort>>(); };
  auto failed = std::make_shared<Recorder>();
  listSerialPortsCommand(Call{}, failed, host);
  EXPECT_EQ(failed->failure, "print.list_failed");
}

}  // namespace
}  // namespace vorn::host
