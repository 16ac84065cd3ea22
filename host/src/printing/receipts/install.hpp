// The receipt bytes feature: the commands that turn what the page hands them (a receipt block
// list, a grey picture drawn in the page, a test page's name) into the ESC/POS bytes the page
// then sends, unchanged, through print_raw_printer or print_raw_serial, so the bytes it
// previews are the bytes it prints. The work runs on the blocking pool: a long picture never
// holds the server's threads. install() runs once, at start, on the main thread.
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::printing::receipts {

void install(HostSetup& setup);

}  // namespace vorn::host::printing::receipts
