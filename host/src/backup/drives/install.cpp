/*
 * Registers the removable-drive states and commands, and gives the host its other ways in: the
 * watcher, the serials of the listed drives and the copy to a chosen drive. Each of these takes
 * its roots from the managed DriveSetup, so install() has to run first. An arrival goes from the
 * watcher to the pages, then to the callback in BackupFileWork.
 */
#include "backup/drives/install.hpp"

#include "backup/drives/commands.generated.hpp"
#include "backup/drives/drive_commands.hpp"
#include "backup/drives/drive_watcher.hpp"
#include "core/host_setup.hpp"
#include "core/server.hpp"

namespace vorn::host::backup::drives {

void install(HostSetup& setup) {
  setup.states().manage<DriveSetup>(DriveSetup{processDriveRoots(), setup.appFolder()});
  // Made here or by the backup feature, whichever installs first; the backup feature fills it.
  setup.states().manage<BackupFileWork>();
  setup.addCommands(commands());
}

std::unique_ptr<DriveWatcher> startDriveWatcher(ManagedStates& states, LoopbackServer& server) {
  auto watcher = std::make_unique<DriveWatcher>(
      states.state<DriveSetup>().roots,
      [&server, &states](const std::string& event, const nlohmann::json& payload) {
        server.emit(event, payload);
        // The backup scheduler hears of the arrival in the host as the pages do.
        const auto& arrived = states.state<BackupFileWork>().arrived;
        // Other events stop at the pages; an arrival without a serial passes on an empty one.
        if (arrived && event == kUsbArrived) arrived(payload.value("serial", std::string()));
      });
  watcher->start();
  return watcher;
}

std::vector<std::string> listedDriveSerials(ManagedStates& states) {
  HostContext host;
  host.states = &states;
  std::vector<std::string> serials;
  // A drive that holds a known backup folder is left out, as usb_drives leaves it out.
  for (const DriveInfo& d : listDrives(states.state<DriveSetup>().roots, knownBackupFolders(host)))
    serials.push_back(d.serial);
  return serials;
}

nlohmann::json copyToChosenDrive(ManagedStates& states, const std::string& fromPath,
                                 const std::string& name, const nlohmann::json& descriptor) {
  return copyToChosenDrive(states.state<DriveSetup>().roots, states.state<BackupFileWork>(),
                           fromPath, name, descriptorFrom(descriptor));
}

}  // namespace vorn::host::backup::drives
