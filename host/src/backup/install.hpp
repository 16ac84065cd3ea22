// The backup feature: backups to folders, removable drives and the cloud drive. Built so far:
// the trusted folders and their gates (trusted_folders.hpp), the backup files of a folder and
// their index (backup_files.hpp), the state file and disk checks, the size of a file the
// user picked for a restore, the pipeline every backup goes through (pipeline.hpp), the
// scheduler with its state store and report (scheduler.hpp, scheduler_service.hpp) and the
// start-at-login entry (autostart.hpp).
// Its states: BackupFolders (the app folder its files live in), BackupPipeline,
// SchedulerService and RevealService.
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::backup {

void install(HostSetup& setup);

}  // namespace vorn::host::backup
