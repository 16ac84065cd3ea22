// The mirror store feature: the mirror copies of the database (the safety copy's store) in
// the per-application folder. Installs its bridge commands (mirror/commands.json) and the
// worker's mirror.* host paths; no state (each call opens the store of the app folder).
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::mirror {

void install(HostSetup& setup);

}  // namespace vorn::host::mirror
