#include "backup/install.hpp"

#include <unistd.h>

#include "backup/backup_files.hpp"
#include "backup/backup_service.hpp"
#include "backup/commands.generated.hpp"
#include "backup/drives/backup_file_work.hpp"
#include "backup/pipeline.hpp"
#include "backup/trusted_folders.hpp"
#include "core/clock.hpp"
#include "core/host_setup.hpp"
#include "core/worker_operations.hpp"

namespace vorn::host::backup {

namespace {

// What the drive commands use of the backup files: the same gates, listing and checked copy
// as every other backup folder, with the drive's marker standing in for the trust list.
void joinDrives(HostSetup& setup) {
  const fs::path app = setup.appFolder();
  auto& work = setup.states().manage<drives::BackupFileWork>();
  work.trustedFolders = [app] {
    std::vector<fs::path> folders;
    for (const std::string& folder : loadTrustedFolders(app)) folders.emplace_back(folder);
    return folders;
  };
  work.requireTrustedFile = [app](const std::string& path) { (void)requireTrustedFile(app, path); };
  work.listFolder = [](const fs::path& folder) { return backup::listFolder(openDriveFolder(folder), false); };
  work.copyVerified = [app](const fs::path& from, const fs::path& folder, const std::string& name) {
    return copyAndVerify(requireTrustedFile(app, from.string()), openDriveFolder(folder), name).toJson();
  };
}

}  // namespace

void install(HostSetup& setup) {
  setup.states().manage<BackupFolders>(setup.appFolder());
  setup.addCommands(commands());
  setup.serveHostPaths(serveChosenBackupPath);
  BackupPipeline::Deps deps;
  deps.appFolder = setup.appFolder();
  deps.worker = &setup.states().state<WorkerOperations>();
  deps.nowMs = [] { return static_cast<std::int64_t>(unixMillisNow()); };
  deps.pcName = [] {
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
  };
  setup.states().manage<BackupPipeline>(std::move(deps));
  setup.serveHostPaths(serveImageHandover);
  joinDrives(setup);
}

}  // namespace vorn::host::backup
