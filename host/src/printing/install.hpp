// The printing feature. Built so far: the PrintPages state and the "vorn-print" scheme that
// serves the page being printed to its hidden print window (see print_pages.hpp). Its
// commands (print_html, print_to_pdf, print_raw_*, capture_png, list_printers,
// list_serial_ports) are still listed in the configuration's commands not built yet.
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::printing {

void install(HostSetup& setup);

}  // namespace vorn::host::printing
