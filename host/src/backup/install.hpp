// The backup feature: backups to folders, removable drives and the cloud drive. Built so far:
// the trusted folders and their gates (trusted_folders.hpp), the backup files of a folder and
// their index (backup_files.hpp), the state file and disk checks, and the size of a file the
// user picked for a restore. Its state: BackupFolders (the app folder its files live in).
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::backup {

void install(HostSetup& setup);

}  // namespace vorn::host::backup
