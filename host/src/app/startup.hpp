// The host's start-up routine: installs every feature (allFeatures()) into one HostSetup,
// assembles the server, the data worker and the windows from it, and runs until the end.
// Runs on the process's main thread.
#pragma once

namespace vorn::host {

// Never returns normally to do more work: its result is the process's exit code.
int run(int argc, char** argv);

}  // namespace vorn::host
