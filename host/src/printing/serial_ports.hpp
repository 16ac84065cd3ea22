// Serial receipt printers: the port list and the paced raw write.
//
// Ports are the kernel's tty devices that can hold a printer: USB adapters and printers
// (ttyUSB*, ttyACM*), Bluetooth serial links (rfcomm*) and built-in UARTs that have a real
// port behind them (a ttyS* whose serial type is known). A port is named by its kernel name
// ("ttyUSB0") and opened as /dev/<name>; only a listed port is ever opened.
//
// Blocking calls: run them on the blocking pool. The list is read afresh on each call; no state.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::host::printing {

struct SerialPort {
  std::string name;         // the kernel name, "ttyUSB0"
  std::string description;  // never empty
  std::string kind;         // "usb", "bluetooth" or "other"
  std::filesystem::path device;  // what is opened: /dev/<name>
};

// Where the system describes its ports; tests point these at a folder of their own.
struct SerialRoots {
  std::filesystem::path sysClassTty = "/sys/class/tty";
  std::filesystem::path devSerialById = "/dev/serial/by-id";
  std::filesystem::path dev = "/dev";
};

// The ports in natural order of their names; none when the tty class cannot be read.
std::optional<std::vector<SerialPort>> listSerialPorts(const SerialRoots& roots = {});

// Sorts stably by the natural key of the name: the name without its trailing ASCII digits
// compared byte by byte (a prefix first), then those digits as an unsigned 32-bit number
// (0 when there are none or they do not fit).
void sortNaturally(std::vector<SerialPort>& ports);

// A managed state of the printing feature: where print_raw_serial and list_serial_ports get
// the ports from. The system's list; tests put pseudo-terminals in its place. Set at install,
// read-only afterwards.
struct SerialPortSource {
  std::function<std::optional<std::vector<SerialPort>>()> list = [] { return listSerialPorts(); };
};

inline constexpr std::uint64_t kSerialBauds[] = {9600, 19200, 38400, 57600, 115200};
inline constexpr std::uint64_t kMinChunk = 16, kMaxChunk = 4096;
inline constexpr std::uint64_t kMaxDelayMs = 500;
// How long one chunk's write, and the final drain, may take before the printer is taken to
// be gone.
inline constexpr std::chrono::milliseconds kSerialTimeout{8000};

struct SerialWrite {
  std::uint64_t baud = 9600;
  std::size_t chunk = 1024;
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds timeout = kSerialTimeout;
};

// Opens the device exclusively (no link followed, a terminal only), sets it to the baud rate,
// 8N1, raw, no flow control, DTR and RTS off, and writes the bytes in chunks with the pause
// between them, then waits for the port to drain. "" on success; otherwise
// "print.port_missing", "print.port_busy", "print.port_timeout" or "print.write_failed".
std::string writeSerial(const std::filesystem::path& device, std::string_view bytes,
                        const SerialWrite& how);

}  // namespace vorn::host::printing
