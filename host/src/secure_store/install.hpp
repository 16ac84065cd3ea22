// The secure store feature: values sealed with a per-user key (the PIN lock record, the owner
// PIN) and the app lock the host keeps. Installs the SecureServices state, the secure_* and
// app_lock_* commands (secure_store/commands.json), the app lock's gate of the data worker
// (engaged before the worker takes commands when a lock is on), and the worker's staff.*
// host paths.
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::secure_store {

void install(HostSetup& setup);

}  // namespace vorn::host::secure_store
