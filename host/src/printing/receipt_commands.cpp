// The receipt commands: raw bytes to a spooler queue or to a serial port, and the two lists
// the page offers printers and ports from.
#include <algorithm>
#include <memory>

#include "core/states.hpp"
#include "printing/blocking_job.hpp"
#include "printing/commands.generated.hpp"
#include "printing/serial_ports.hpp"
#include "printing/spooler.hpp"

namespace vorn::host::printing {
namespace {

// The body checks every raw receipt command makes after its declared headers, before what
// they name is looked at.
std::shared_ptr<const std::string> receiptBody(Call& call) {
  const std::string& body = call.rawBody();
  if (body.empty()) throw CommandFailure("print.empty");
  if (body.size() > kRawBodyLimit) throw CommandFailure("print.too_big");
  return std::make_shared<const std::string>(std::move(call.body));
}

nlohmann::json printersJson(const std::vector<PrinterInfo>& printers) {
  auto out = nlohmann::json::array();
  for (const PrinterInfo& p : printers) out.push_back({{"name", p.name}, {"isDefault", p.isDefault}});
  return out;
}

}  // namespace

void listPrintersCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  runBlocking(host, r, [](Responder& out) {
    PrinterList list = listPrinters();
    if (!list.failure.empty()) return out.fail(list.failure);
    out.json(printersJson(list.printers));
  });
}

void printRawPrinterCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::shared_ptr<const std::string> body;
  std::string printer;
  try {
    printer = printRawPrinterHeaders(call).printer;
    body = receiptBody(call);
  } catch (const CommandFailure& e) {
    return r->fail(e.what());
  }
  runBlocking(host, r, [body, printer](Responder& out) {
    PrinterList list = listPrinters();
    if (!list.failure.empty()) return out.fail(list.failure);
    // Exactly as listed: case and blanks count, so a renamed printer is never guessed at.
    bool known = std::any_of(list.printers.begin(), list.printers.end(),
                             [&](const PrinterInfo& p) { return p.name == printer; });
    if (!known) return out.fail("print.no_printer");
    std::string failure = printRaw(printer, *body);
    if (!failure.empty()) return out.fail(failure);
    out.json(nullptr);
  });
}

void listSerialPortsCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  SerialPortSource* source = &host.states->state<SerialPortSource>();
  runBlocking(host, r, [source](Responder& out) {
    auto ports = source->list();
    if (!ports) return out.fail("print.list_failed");
    auto list = nlohmann::json::array();
    for (const SerialPort& p : *ports)
      list.push_back({{"name", p.name},
                      {"description", p.description},
                      {"kind", p.kind},
                      {"isBluetooth", p.kind == "bluetooth"}});
    out.json(std::move(list));
  });
}

void printRawSerialCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::shared_ptr<const std::string> body;
  std::string port;
  SerialWrite how;
  try {
    const PrintRawSerialHeaders headers = printRawSerialHeaders(call);
    body = receiptBody(call);
    port = headers.port;
    // Declared as whole numbers of at least 0; their ranges are the command's own.
    how.baud = static_cast<std::uint64_t>(headers.baud);
    if (std::find(std::begin(kSerialBauds), std::end(kSerialBauds), how.baud) == std::end(kSerialBauds))
      throw CommandFailure("print.bad_baud");
    const auto chunk = static_cast<std::uint64_t>(headers.chunk);
    const auto delay = static_cast<std::uint64_t>(headers.delay);
    if (chunk < kMinChunk || chunk > kMaxChunk || delay > kMaxDelayMs) throw CommandFailure("print.bad_pacing");
    how.chunk = chunk;
    how.delay = std::chrono::milliseconds(delay);
  } catch (const CommandFailure& e) {
    return r->fail(e.what());
  }
  SerialPortSource* source = &host.states->state<SerialPortSource>();
  runBlocking(host, r, [body, port, how, source](Responder& out) {
    // Only a port of the list is opened: a name is never turned into a path on its own.
    auto ports = source->list();
    if (!ports) return out.fail("print.port_missing");
    auto listed = std::find_if(ports->begin(), ports->end(), [&](const SerialPort& p) { return p.name == port; });
    if (listed == ports->end()) return out.fail("print.port_missing");
    std::string failure = writeSerial(listed->device, *body, how);
    if (!failure.empty()) return out.fail(failure);
    out.json(nullptr);
  });
}

}  // namespace vorn::host::printing
