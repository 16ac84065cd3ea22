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
      [&server](const std::string& event, const nlohmann::json& payload) {
        server.emit(event, payload);
      });
  watcher->start();
  return watcher;
}

}  // namespace vorn::host::backup::drives
