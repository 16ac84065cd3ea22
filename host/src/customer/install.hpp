// The customer display feature: the window facing the customer (its three commands, its
// state and the rule that it closes with the main window), the promo pictures (three commands
// and the "promo" scheme serving them to the main and customer windows).
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::customer {

void install(HostSetup& setup);

}  // namespace vorn::host::customer
