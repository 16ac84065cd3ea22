#include "printing/serial_ports.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <thread>

namespace vorn::host::printing {
namespace fs = std::filesystem;
namespace {

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string trimmed(std::string s) {
  auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && blank(s[start])) ++start;
  return s.substr(start);
}

std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return trimmed(line);
}

// The USB device's own manufacturer and product texts: the tty's device is the USB interface
// (ttyACM) or a port below it (ttyUSB); the texts sit on the device above the interface.
std::string usbDescription(const fs::path& ttyEntry) {
  std::error_code ec;
  fs::path at = fs::canonical(ttyEntry / "device", ec);
  if (ec) return {};
  for (int up = 0; up < 4 && !at.empty() && at != at.root_path(); ++up, at = at.parent_path()) {
    if (!fs::exists(at / "manufacturer", ec) && !fs::exists(at / "product", ec)) continue;
    std::string maker = firstLine(at / "manufacturer"), product = firstLine(at / "product");
    if (maker.empty()) return product;
    return product.empty() ? maker : maker + " " + product;
  }
  return {};
}

// /dev/serial/by-id names a USB port "usb-<maker>_<product>_<serial>-if00[-port0]"; its words
// describe the port when the device itself says nothing.
std::map<std::string, std::string> byIdDescriptions(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string link = it->path().filename().string();
    fs::path target = fs::read_symlink(it->path(), ec);
    if (ec) { ec.clear(); continue; }
    if (startsWith(link, "usb-")) link = link.substr(4);
    if (auto cut = link.rfind("-if"); cut != std::string::npos) link = link.substr(0, cut);
    std::replace(link.begin(), link.end(), '_', ' ');
    out[target.filename().string()] = trimmed(link);
  }
  return out;
}

// A built-in UART is listed only when the kernel knows what sits there: "type" 0 is an
// empty slot (the kernel makes ttyS0..ttyS31 whether or not a port exists).
bool realUart(const fs::path& ttyEntry) {
  const std::string type = firstLine(ttyEntry / "type");
  return !type.empty() && type != "0";
}

std::pair<std::string_view, std::uint32_t> naturalKey(std::string_view name) {
  std::size_t digits = name.size();
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  std::uint64_t number = 0;
  for (std::size_t i = digits; i < name.size(); ++i) {
    number = number * 10 + static_cast<std::uint64_t>(name[i] - '0');
    if (number > UINT32_MAX) { number = 0; break; }
  }
  return {name.substr(0, digits), static_cast<std::uint32_t>(number)};
}

}  // namespace

void sortNaturally(std::vector<SerialPort>& ports) {
  std::stable_sort(ports.begin(), ports.end(), [](const SerialPort& a, const SerialPort& b) {
    return naturalKey(a.name) < naturalKey(b.name);  // string_view compares bytes as unsigned
  });
}

std::optional<std::vector<SerialPort>> listSerialPorts(const SerialRoots& roots) {
  std::error_code ec;
  fs::directory_iterator it(roots.sysClassTty, ec);
  if (ec) return std::nullopt;
  const auto byId = byIdDescriptions(roots.devSerialById);
  std::vector<SerialPort> ports;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    const std::string name = it->path().filename().string();
    SerialPort port{name, {}, "other", roots.dev / name};
    if (startsWith(name, "ttyUSB") || startsWith(name, "ttyACM")) {
      port.kind = "usb";
      port.description = usbDescription(it->path());
      if (port.description.empty()) {
        auto known = byId.find(name);
        if (known != byId.end()) port.description = known->second;
      }
      if (port.description.empty()) port.description = "USB serial port";
    } else if (startsWith(name, "rfcomm")) {
      port.kind = "bluetooth";
      port.description = "Bluetooth serial port";
    } else if (startsWith(name, "ttyS") && realUart(it->path())) {
      port.description = "Serial port";
    } else {
      continue;
    }
    ports.push_back(std::move(port));
  }
  sortNaturally(ports);
  return ports;
}

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opening and setting the port up.
std::string setupFailure(int error) {
  switch (error) {
    case ENOENT: case ENXIO: case ENODEV: case EACCES: case EPERM: case ELOOP: case EBUSY:
    case EWOULDBLOCK: case ENOTTY:
      return "print.port_missing";
    case ETIMEDOUT:
      return "print.port_timeout";
    default:
      return "print.port_busy";
  }
}

// Writing and draining.
std::string writeFailure(int error) {
  switch (error) {
    case EIO: case ENXIO: case ENODEV: case ENOENT: case EPIPE: case ECONNRESET: case ECONNABORTED:
      return "print.port_missing";
    case EAGAIN: case ETIMEDOUT:
      return "print.port_timeout";
    default:
      return "print.write_failed";
  }
}

speed_t speedOf(std::uint64_t baud) {
  switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    default: return B115200;
  }
}

using Clock = std::chrono::steady_clock;

int millisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Writes all of `piece` before the deadline; "" or the failure.
std::string writeAll(int fd, std::string_view piece, Clock::time_point deadline) {
  while (!piece.empty()) {
    ssize_t n = ::write(fd, piece.data(), piece.size());
    if (n > 0) {
      piece.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return writeFailure(errno);
    // Full, or nothing taken: wait for room until the deadline.
    pollfd p{fd, POLLOUT, 0};
    int ready = ::poll(&p, 1, millisLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return writeFailure(errno);
    if (ready == 0) return "print.port_timeout";
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return "print.port_missing";
  }
  return "";
}

// Waits until the port has sent what it holds, before the deadline.
std::string drain(int fd, Clock::time_point deadline) {
  for (;;) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) {
      // A driver that cannot say how much it holds: fall back to the blocking drain.
      return ::tcdrain(fd) == 0 ? "" : writeFailure(errno);
    }
    if (queued == 0) return "";
    if (Clock::now() >= deadline) return "print.port_timeout";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

std::string writeSerial(const fs::path& device, std::string_view bytes, const SerialWrite& how) {
  // Non-blocking, so that neither a missing carrier nor a full port can hold the job past
  // its deadlines.
  Descriptor port(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (port.get() < 0) return setupFailure(errno);
  struct stat st{};
  if (::fstat(port.get(), &st) != 0 || !S_ISCHR(st.st_mode) || !::isatty(port.get()))
    return "print.port_missing";
  // No sharing: another program that holds the port keeps it, and this job does not start.
  if (::flock(port.get(), LOCK_EX | LOCK_NB) != 0) return setupFailure(errno);
  if (::ioctl(port.get(), TIOCEXCL) != 0) return setupFailure(errno);
  // The port is the user's again once the receipt is out (the kernel keeps the exclusive
  // mark for as long as anything else holds the device open).
  struct Release {
    int fd;
    ~Release() { ::ioctl(fd, TIOCNXCL); }
  } release{port.get()};

  termios tio{};
  if (::tcgetattr(port.get(), &tio) != 0) return setupFailure(errno);
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VSTART] = 0x11;
  tio.c_cc[VSTOP] = 0x13;
  ::cfsetispeed(&tio, speedOf(how.baud));
  ::cfsetospeed(&tio, speedOf(how.baud));
  if (::tcsetattr(port.get(), TCSANOW, &tio) != 0) return setupFailure(errno);
  // DTR and RTS off; a port without modem lines (a Bluetooth link, a pseudo-terminal) has
  // none to turn off.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(port.get(), TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
    return setupFailure(errno);

  for (std::size_t at = 0; at < bytes.size(); at += how.chunk) {
    if (at > 0 && how.delay.count() > 0) std::this_thread::sleep_for(how.delay);
    auto failure = writeAll(port.get(), bytes.substr(at, how.chunk), Clock::now() + how.timeout);
    if (!failure.empty()) return failure;
  }
  return drain(port.get(), Clock::now() + how.timeout);
}

}  // namespace vorn::host::printing
