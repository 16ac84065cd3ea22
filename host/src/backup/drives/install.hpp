// The removable-drive feature: the usb_* commands and backup_copy_to_usb, and the drive
// watcher that tells the pages when a chosen drive is plugged in. The copy and the folder
// listing go through the backup files' BackupFileWork (backup_file_work.hpp).
// install() runs once, at start, on the main thread; startDriveWatcher() once the server
// runs. What they make lives as long as the setup; the watcher as long as its holder.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vorn::host {
class HostSetup;
class LoopbackServer;
class ManagedStates;
}  // namespace vorn::host

namespace vorn::host::backup::drives {

class DriveWatcher;

void install(HostSetup& setup);

// Starts the watcher on its own thread; it emits "usb-arrived" to every page through the
// server. The holder keeps it running; dropping it stops and joins the thread, so it is dropped
// before the server.
std::unique_ptr<DriveWatcher> startDriveWatcher(ManagedStates& states, LoopbackServer& server);

// What the backup scheduler uses of the drives, on its own thread: the serials of the drives
// usb_drives would list now, and the copy of backup_copy_to_usb (its failure thrown as
// CommandFailure with its key; a descriptor out of shape: "ipc.bad_args").
std::vector<std::string> listedDriveSerials(ManagedStates& states);
nlohmann::json copyToChosenDrive(ManagedStates& states, const std::string& fromPath,
                                 const std::string& name, const nlohmann::json& descriptor);

}  // namespace vorn::host::backup::drives
