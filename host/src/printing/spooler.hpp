// The print spooler as the receipt commands see it: CUPS through libcups. The printer list
// (CUPS-Get-Printers in the server's order, the user's default marked) and one raw job per
// receipt, handed to the server in pieces of at most 64 KiB straight from the body.
//
// Blocking calls: run them on the blocking pool, never on a server thread. Each call opens its
// own connection to the server cupsServer() names (CUPS_SERVER, client.conf or the local
// socket), so any thread may call them at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::host::printing {

// The largest raw body a receipt command takes; a body of exactly this size is printed.
inline constexpr std::size_t kRawBodyLimit = 8'388'608;
// The most handed to the spooler in one write.
inline constexpr std::size_t kSpoolWritePiece = 65'536;
// The name every raw job carries in the queue.
inline constexpr const char* kRawJobTitle = "VORN POS receipt";

struct PrinterInfo {
  std::string name;
  bool isDefault = false;
};

struct PrinterList {
  std::string failure;  // empty on success, else "print.list_failed"
  std::vector<PrinterInfo> printers;
};

// Three tries; a server without printers gives the empty list, not a failure.
PrinterList listPrinters();

// The printer must already have been checked against the list. Answers "" once the server
// accepted the whole document; otherwise "print.access_denied", "print.no_printer",
// "print.raw_refused", "print.write_failed" or "print.failed". A job that was created and then
// failed is cancelled, so nothing half-sent stays queued.
std::string printRaw(const std::string& printer, std::string_view bytes);

}  // namespace vorn::host::printing
