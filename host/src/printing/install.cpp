#include "printing/install.hpp"

#include <string>

#include "core/host_setup.hpp"
#include "printing/print_pages.hpp"

namespace vorn::host::printing {

void install(HostSetup& setup) {
  PrintPages& pages = setup.states().manage<PrintPages>();
  setup.addScheme(
      {"vorn-print", "/vorn-print", [&pages](const std::string& label, const std::string& path) {
         return servePrintPage(pages, label, path);
       }});
}

}  // namespace vorn::host::printing
