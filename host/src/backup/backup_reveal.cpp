// backup_reveal (path): opens the file manager on a trusted backup folder, or on the folder of
// a backup file with the file selected. The gates answer the path that is opened; the text
// given is never used itself.
#include <sys/stat.h>

#include "backup/backup_service.hpp"
#include "backup/commands.generated.hpp"
#include "backup/trusted_folders.hpp"
#include "core/blocking_pool.hpp"
#include "core/states.hpp"
#include "platform/file_dialogs.hpp"

namespace vorn::host::backup {

void backupRevealCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string path;
  try {
    path = backupRevealArgs(call).path;
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  const fs::path app = host.states->state<BackupFolders>().appFolder;
  std::shared_ptr<platform::FileDialogs> dialogs = host.states->state<RevealService>().get();
  onBlockingPool(host, r, [app, path, dialogs](Responder& out) {
    struct stat info {};
    std::string target;
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      target = requireTrustedFolder(app, path).path;
    else
      target = requireTrustedFile(app, path).path();
    if (!dialogs || !dialogs->reveal(target)) throw CommandFailure("file.open_failed");
    out.json(nullptr);
  });
}

}  // namespace vorn::host::backup
