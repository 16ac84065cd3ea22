// backup_safety_copy {folder, clear} and backup_safety_prune {folder}: the safety copy taken
// before a clear or a restore (safety_copy.hpp). The pipeline runs on its own thread; what
// follows its outcome (the prune, the read-back and the worker's acceptance) runs on the
// blocking pool, so a pool thread never waits on the pipeline, which needs the pool itself
// for the worker's read of the written file.
#include "backup/backup_service.hpp"
#include "backup/commands.generated.hpp"
#include "backup/safety_copy.hpp"
#include "backup/trusted_folders.hpp"
#include "core/blocking_pool.hpp"
#include "core/states.hpp"
#include "core/worker_operations.hpp"

namespace vorn::host::backup {

void backupSafetyCopyCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string folder;
  bool clear = false;
  try {
    auto args = backupSafetyCopyArgs(call);
    folder = std::move(args.folder);
    clear = args.clear;
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  const fs::path app = host.states->state<BackupFolders>().appFolder;
  BackupPipeline* pipeline = &host.states->state<BackupPipeline>();
  const WorkerOperations* worker = &host.states->state<WorkerOperations>();
  // The pool's spawner is copied: the pipeline's thread answers after this call has returned.
  auto spawn = host.spawnBlocking;
  onBlockingPool(host, r, [spawn, r, app, pipeline, worker, folder, clear](Responder&) {
    BackupRequest request = safetyCopyRequest(app, folder);
    pipeline->makeBackup(std::move(request), [spawn, r, app, worker, clear](const BackupOutcome& outcome) {
      auto finish = [r, app, worker, clear, outcome] {
        try {
          r->json(finishSafetyCopy(app, *worker, outcome, clear).toJson());
        } catch (const std::exception& e) {
          r->fail(failureText(e));
        }
      };
      if (spawn)
        spawn(std::move(finish));
      else
        finish();
    });
  });
}

void backupSafetyPruneCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string folder;
  try {
    folder = backupSafetyPruneArgs(call).folder;
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  onBlockingPool(host, r, [app = host.states->state<BackupFolders>().appFolder, folder](Responder& out) {
    pruneSafetyCopies(app, beforeRestoreFolder(app, folder));
    out.json(nullptr);
  });
}

}  // namespace vorn::host::backup
