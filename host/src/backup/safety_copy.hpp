// The safety copy taken before data is cleared or restored: a backup of the data in use
// written by the pipeline (target local, reason before-restore) into the "Before restore"
// folder of the backup folder. Before a clear, the worker must also accept the copy
// (clearSafetyCopy), which it checks against the digest and counts it was written with; the
// host reads the written file and hands the bytes to the worker in process, so no database
// crosses a page. The folder keeps the newest kKeptSafetyCopies copies.
//
// Free functions; any thread but the pipeline's own and the worker's (they wait on both).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backup/pipeline.hpp"

namespace vorn::host {
class WorkerOperations;
}

namespace vorn::host::backup {

inline constexpr std::size_t kKeptSafetyCopies = 5;

// madeAt: when the worker accepted the copy for a clear; none for a restore's copy.
struct SafetyCopy {
  std::string path;
  std::string name;
  std::optional<std::int64_t> madeAt;
  nlohmann::json toJson() const;
};

// Of the listed names, the safety copies ("Before-restore_" names) to delete so that the
// newest `keep` remain, oldest first. Newest means the later time in the name, and for one
// time the higher "-N" suffix (no suffix counts as 1): plain name order would put "-10"
// before "-9".
std::vector<std::string> safetyCopiesToPrune(const std::vector<std::string>& names, std::size_t keep);

// Deletes what safetyCopiesToPrune names in a "Before restore" folder; every failure is
// ignored (a copy left over does no harm).
void pruneSafetyCopies(const std::filesystem::path& appFolder, const std::string& beforeRestoreFolder);

// The request for a safety copy into the "Before restore" folder of the trusted backup
// folder `folder` (its path checked and the sub-folder made).
BackupRequest safetyCopyRequest(const std::filesystem::path& appFolder, const std::string& folder);

// What follows the pipeline's outcome: with `forClear`, the folder is pruned and the worker
// must accept the copy, whose madeAt is then the worker's. Failures are thrown as
// CommandFailure: "permission.denied" from the worker, else "backup.safety_copy_failed"
// (the cause goes to standard error).
SafetyCopy finishSafetyCopy(const std::filesystem::path& appFolder, const WorkerOperations& worker,
                            const BackupOutcome& outcome, bool forClear);

// Both, waiting for the pipeline on the calling thread.
SafetyCopy takeSafetyCopy(const std::filesystem::path& appFolder, BackupPipeline& pipeline,
                          const WorkerOperations& worker, const std::string& folder, bool forClear);

}  // namespace vorn::host::backup
