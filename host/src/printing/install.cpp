/*
 * Registers the printing feature with the host: its states, its commands, the page scheme and a
 * desktop callback. The states are made first because the scheme handler and the callback keep
 * references to them. A page stored by a job is later served through the scheme by view label, and
 * jobs can open views only after the callback has attached a desktop.
 */
#include "printing/install.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_setup.hpp"
#include "printing/commands.generated.hpp"
#include "printing/page_jobs.hpp"
#include "printing/print_pages.hpp"
#include "printing/serial_ports.hpp"

namespace vorn::host::printing {

#ifdef VORN_TEST_SEAMS
namespace {
// Test builds only: VORN_POS_TEST_SERIAL_PORTS ("name=/dev/pts/3,...") adds terminals of the
// test's own, pseudo-terminals, to the system's ports, so a run of the real binary can print
// to a serial printer it reads back.
void addTestPorts(SerialPortSource& source) {
  const char* given = std::getenv("VORN_POS_TEST_SERIAL_PORTS");
  if (!given || !*given) return;
  std::vector<SerialPort> extra;
  std::string_view rest = given;
  while (!rest.empty()) {
    std::string_view entry = rest.substr(0, rest.find(','));
    // The + 1 also drops the comma; the last entry has none, so min keeps the prefix within what
    // is left.
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
    auto eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    extra.push_back({std::string(entry.substr(0, eq)), "Test terminal", "other",
                     std::filesystem::path(entry.substr(eq + 1))});
  }
  // The previous lister is copied into the new one, which would otherwise call itself; when it
  // answers nullopt, the test ports are still listed on their own.
  source.list = [system = source.list, extra]() -> std::optional<std::vector<SerialPort>> {
    auto ports = system();
    if (!ports) ports.emplace();
    ports->insert(ports->end(), extra.begin(), extra.end());
    return ports;
  };
}
}  // namespace
#endif

void install(HostSetup& setup) {
  PrintPages& pages = setup.states().manage<PrintPages>();
  PageJobs& jobs = setup.states().manage<PageJobs>(pages);
  [[maybe_unused]] SerialPortSource& ports = setup.states().manage<SerialPortSource>();
#ifdef VORN_TEST_SEAMS
  addTestPorts(ports);
#endif
  setup.addCommands(commands());
  setup.addScheme(
      {"vorn-print", "/vorn-print", [&pages](const std::string& label, const std::string& path) {
         return servePrintPage(pages, label, path);
       }});
  setup.onDesktop([&jobs](const DesktopServices& services) {
    if (services.desktop) jobs.attach(services.desktop, services.pageOutput);
  });
}

}  // namespace vorn::host::printing
