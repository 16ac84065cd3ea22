// The backup feature: backups to folders, removable drives and the cloud drive. Built so far:
// backup_chosen_size, the size of a backup file the user picked for a restore. Its other
// commands are still listed in the configuration's commands not built yet, and come here
// (commands.json) as they land. No state yet.
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::backup {

void install(HostSetup& setup);

}  // namespace vorn::host::backup
