#include "backup/install.hpp"

#include "backup/backup_service.hpp"
#include "backup/commands.generated.hpp"
#include "core/host_setup.hpp"

namespace vorn::host::backup {

void install(HostSetup& setup) {
  setup.states().manage<BackupFolders>(setup.appFolder());
  setup.addCommands(commands());
  setup.serveHostPaths(serveChosenBackupPath);
}

}  // namespace vorn::host::backup
