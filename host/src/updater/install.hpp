// The updater feature: plugin:updater|check, download and install, plugin:resources|close
// (releasing a handle) and plugin:process|restart (close, then run the installed program).
// install() makes the Updater from the configuration's updater settings (test builds take the
// endpoint, key and CA file from VORN_UPDATE_ENDPOINT, VORN_UPDATE_PUBKEY and
// VORN_UPDATE_CA_FILE when set), deletes what an earlier run left, and sends the download
// events to the main window once the server runs.
// install() runs once, at start, on the main thread; the state lives as long as the setup.
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::updater {

void install(HostSetup& setup);

}  // namespace vorn::host::updater
