// The opener: plugin:opener|open_url opens an allowed https address (a chat link, a sign-in
// page) in the system's default browser through the platform's link opener, which the
// desktop services hand over at start (windows or not).
// install() runs once, at start, on the main thread; the state lives as long as the setup.
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::opener {

void install(HostSetup& setup);

}  // namespace vorn::host::opener
