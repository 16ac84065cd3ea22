// The backup pipeline: every backup, whatever its target and reason, is exported by the
// worker, written into a trusted folder, read back and checked by the worker, and recorded
// as verified in the folder's index; a file that fails its check is deleted.
//
// The database image never crosses a page: the worker hands it to the host path
// backup.takeImage in process, the pipeline writes it from memory, and the worker's check
// reads the written file through a read-only connection of its own (backup.openChosen).
// Neither the export (taken in steps) nor the check (on a thread of its own) holds the
// worker's queue: the shop's operations go on while a backup is made.
//
// Requests run one after another, in the order they were made, on a thread of the pipeline's
// own (they wait on the worker and the disk). A request whose target, reason and folder equal
// those of the newest request still waiting to start joins it and receives its outcome; one
// already running is never joined, since its export was taken before the new request came.
//
// One instance, a managed state made by install(); makeBackup from any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/trusted_folders.hpp"
#include "core/command.hpp"
#include "data/host_calls.hpp"

namespace vorn::host {
class WorkerOperations;
}

namespace vorn::host::backup {

// target: "local" (the configured backup folder) or "temp" (the host's temporary folder, for
// a copy sent elsewhere); reason: "daily", "close", "manual", "before-restore", "before-join";
// folder: a trusted folder.
struct BackupRequest {
  std::string target;
  std::string reason;
  std::string folder;
};

struct BackupResult {
  std::string path;
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;
  nlohmann::json counts;
  std::int64_t migration = 0;
  std::int64_t madeAt = 0;
  std::string dataSha;
  bool lowDisk = false;
  nlohmann::json toJson() const;
};

// One outcome: the result, or the failure key.
struct BackupOutcome {
  std::optional<BackupResult> result;
  std::string failure;
};

// The PC part of a file name: only letters, digits, spaces, "_" and "-" of the PC name,
// trimmed, cut to 40 characters, trimmed again; "PC" when nothing is left.
std::string pcPart(std::string_view pcName);
// The file name for a backup made at local time `at` (the first try).
std::string backupFileName(const std::tm& at, std::string_view pcPart, std::string_view reason);
// The `attempt`th name to try (1: `name` itself; 2 to 30: "-2" to "-30" before ".vbk").
std::string numberedName(std::string_view name, int attempt);
inline constexpr int kNameAttempts = 30;

class BackupPipeline {
 public:
  struct Deps {
    std::filesystem::path appFolder;
    const WorkerOperations* worker = nullptr;
    // Unix milliseconds; the file name takes its local time.
    std::function<std::int64_t()> nowMs;
    // The PC name the file names carry.
    std::function<std::string()> pcName;
  };
  using Done = std::function<void(const BackupOutcome& outcome)>;

  explicit BackupPipeline(Deps deps);
  ~BackupPipeline();
  BackupPipeline(const BackupPipeline&) = delete;
  BackupPipeline& operator=(const BackupPipeline&) = delete;

  // Queues the request (or joins it to the newest waiting one with its key); `done` runs on
  // the pipeline's thread once it ends.
  void makeBackup(BackupRequest request, Done done);
  // The same, waiting for the outcome: the result, or the failure thrown as CommandFailure.
  BackupResult makeBackupAndWait(BackupRequest request);

  // The worker's host path backup.takeImage: the export's bytes, held under the token the
  // pipeline gave the export until the pipeline takes them.
  void holdImage(const std::string& token, std::vector<std::uint8_t> bytes);

#ifdef VORN_TEST_SEAMS
  // Test builds only: runs between the write and the read-back, with the written file's path.
  std::function<void(const std::string& path)> afterWrite;
  // Test builds only: runs on the pipeline's thread as a run starts, before the export.
  std::function<void(const BackupRequest& request)> runStarting;
#endif

 private:
  struct Shared;
  BackupOutcome runOnce(const BackupRequest& request);
  std::optional<std::vector<std::uint8_t>> takeImage(const std::string& token);

  Deps deps_;
  std::shared_ptr<Shared> shared_;
};

// Serves backup.takeImage on the worker's host paths: {token, bytes} from exportDb.
std::vector<data::HostCalls::Serving> serveImageHandover(data::HostCalls& calls, HostContext& host);

}  // namespace vorn::host::backup
