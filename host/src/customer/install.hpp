// The customer display feature: the window facing the customer. Built so far: its state, the
// "promo" scheme serving promo pictures (see promo_scheme.hpp), and the rule that the
// customer window closes with the main window. Its commands (customer_display_*, promo_*)
// are still listed in the configuration's commands not built yet.
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::customer {

void install(HostSetup& setup);

}  // namespace vorn::host::customer
