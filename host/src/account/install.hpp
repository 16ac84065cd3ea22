// The account feature: the hosted account's session and its sign-in. Built so far: only the
// sign-in listener's state. Its command (oauth_listen) is still listed in the configuration's
// commands not built yet.
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::account {

void install(HostSetup& setup);

}  // namespace vorn::host::account
