// The printing feature: receipts as raw bytes to a spooler queue (CUPS) or a serial port, and
// pages (HTML) printed, turned into PDF or into a PNG picture in hidden print views, with the
// PrintPages state and the "vorn-print" scheme that serves each view its page. Its commands
// are declared in commands.json. install() runs once, at start, on the main thread; what it
// registers lives as long as the setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::printing {

void install(HostSetup& setup);

}  // namespace vorn::host::printing
