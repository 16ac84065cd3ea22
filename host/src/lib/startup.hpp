// The host's start-up routine: assembles the application and runs it until it ends.
// Runs on the process's main thread.
#pragma once

namespace vorn::host {

// Never returns normally to do more work: its result is the process's exit code.
int run(int argc, char** argv);

}  // namespace vorn::host
