// The main window: its close (a close request goes to the main page first, which runs its
// close tasks and then destroys the window with plugin:window|destroy; the host destroys it
// itself when the page cannot or does not answer, see MainWindowClose) and the buttons of
// the page's title bar (minimise, maximise or restore, the maximised state, the version;
// see MainWindowFrame). Installs both states, the commands, and, once the desktop exists,
// the window's hooks.
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::main_window {

void install(HostSetup& setup);

}  // namespace vorn::host::main_window
