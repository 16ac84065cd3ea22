#include "printing/install.hpp"

#include <string>

#include "core/host_setup.hpp"
#include "printing/commands.generated.hpp"
#include "printing/page_jobs.hpp"
#include "printing/print_pages.hpp"
#include "printing/serial_ports.hpp"

namespace vorn::host::printing {

void install(HostSetup& setup) {
  PrintPages& pages = setup.states().manage<PrintPages>();
  PageJobs& jobs = setup.states().manage<PageJobs>(pages);
  setup.states().manage<SerialPortSource>();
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
