/*
 * Chooses which old safety copies to delete by the stamp in their names, and turns a finished
 * pipeline backup into a safety copy. takeSafetyCopy joins the steps on the calling thread:
 * safetyCopyRequest settles the folder, the pipeline writes the file, and finishSafetyCopy waits
 * for nothing but the worker. Failures of the request and of the finish leave through
 * failSafetyCopy, while those of the prune are swallowed.
 */
#include "backup/safety_copy.hpp"

#include <algorithm>
#include <future>
#include <iostream>
#include <tuple>

#include "backup/backup_files.hpp"
#include "backup/trusted_folders.hpp"
#include "core/call.hpp"
#include "core/worker_operations.hpp"

namespace vorn::host::backup {
namespace {

constexpr std::string_view kPrefix = "Before-restore_";

// Sort key of one copy. An empty time compares below any stamp, so a copy with an odd name is the
// first to go.
struct Stamp {
  std::string time;  // "YYYYMMDD-HHMMSS", or empty when the name does not carry one
  long suffix = 1;
  std::string name;
};

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The name must start with kPrefix, as safetyCopiesToPrune checks.
// "Before-restore_20240305-142530-2.vbk" gives time "20240305-142530" and suffix 2.
Stamp stampOf(const std::string& name) {
  Stamp s{"", 1, name};
  std::string_view rest = std::string_view(name).substr(kPrefix.size());
  if (rest.size() < 4) return s;
  rest.remove_suffix(4);  // ".vbk"
  if (rest.size() < 15 || !allDigits(rest.substr(0, 8)) || rest[8] != '-' || !allDigits(rest.substr(9, 6)))
    return s;
  s.time = std::string(rest.substr(0, 15));
  std::string_view tail = rest.substr(15);
  if (tail.empty()) return s;
  // At most three digits reach stol, so it can neither throw nor overflow.
  if (tail.size() >= 2 && tail.size() <= 4 && tail[0] == '-' && allDigits(tail.substr(1)))
    s.suffix = std::stol(std::string(tail.substr(1)));
  else
    s.time.clear();  // a name of another shape sorts as the oldest
  return s;
}


}  // namespace

nlohmann::json SafetyCopy::toJson() const {
  return nlohmann::json{{"path", path}, {"name", name}, {"madeAt", madeAt ? nlohmann::json(*madeAt) : nlohmann::json()}};
}

std::vector<std::string> safetyCopiesToPrune(const std::vector<std::string>& names, std::size_t keep) {
  std::vector<Stamp> copies;
  for (const std::string& name : names)
    if (name.size() > kPrefix.size() && name.compare(0, kPrefix.size(), kPrefix) == 0) copies.push_back(stampOf(name));
  // Newest first.
  std::sort(copies.begin(), copies.end(), [](const Stamp& a, const Stamp& b) {
    // The full name comes last, so copies with equal time and suffix still have a fixed order.
    return std::tie(a.time, a.suffix, a.name) > std::tie(b.time, b.suffix, b.name);
  });
  std::vector<std::string> gone;
  // With 7 copies and keep 5 this takes index 6, then 5; with 5 or fewer it takes none.
  for (std::size_t i = copies.size(); i > keep; --i) gone.push_back(copies[i - 1].name);
  return gone;
}

void pruneSafetyCopies(const std::filesystem::path& appFolder, const std::string& beforeRestoreFolder) {
  try {
    const TrustedFolder folder = requireTrustedFolder(appFolder, beforeRestoreFolder);
    std::vector<std::string> names;
    for (const auto& row : listFolder(folder, false)) names.push_back(row.value("name", std::string()));
    for (const std::string& name : safetyCopiesToPrune(names, kKeptSafetyCopies)) {
      // A try of its own for each file: one that cannot be deleted does not stop the rest.
      try {
        deleteBackup(requireTrustedFile(appFolder, folder.path + "/" + name));
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
}

namespace {

// Being noreturn, it lets the catch blocks that call it end without a return value.
[[noreturn]] void failSafetyCopy(const std::string& cause) {
  if (cause == "permission.denied") throw CommandFailure(cause);
  std::cerr << "The safety copy failed: " << cause << "\n";
  throw CommandFailure("backup.safety_copy_failed");
}

}  // namespace

BackupRequest safetyCopyRequest(const std::filesystem::path& appFolder, const std::string& folder) {
  try {
    return BackupRequest{"local", "before-restore", beforeRestoreFolder(appFolder, folder)};
  } catch (const std::exception& e) {
    failSafetyCopy(failureText(e));
  }
}

SafetyCopy finishSafetyCopy(const std::filesystem::path& appFolder, const WorkerOperations& worker,
                            const BackupOutcome& outcome, bool forClear) {
  if (!outcome.result) failSafetyCopy(outcome.failure);
  const BackupResult& made = *outcome.result;
  SafetyCopy copy{made.path, made.name, std::nullopt};
  if (!forClear) return copy;
  try {
    // The new copy is already written when the prune lists the folder. A prune that fails cannot
    // fail the clear.
    pruneSafetyCopies(appFolder, made.path.substr(0, made.path.rfind('/')));
    // The copy as it lies on disk, handed to the worker in process.
    const std::string whole = readBackup(requireTrustedFile(appFolder, made.path));
    // The expected digest and counts come from the pipeline's result, not from the bytes just
    // read, so a file changed since then does not match.
    nlohmann::json args{
        {"bytes", nlohmann::json::binary(std::vector<std::uint8_t>(whole.begin(), whole.end()))},
        {"expected", {{"sha256", made.sha256}, {"counts", made.counts}}}};
    nlohmann::json accepted = worker.ask(true, "clearSafetyCopy", std::move(args));
    copy.madeAt = accepted.value("madeAt", std::int64_t{0});
    return copy;
  } catch (const std::exception& e) {
    failSafetyCopy(failureText(e));
  }
}

SafetyCopy takeSafetyCopy(const std::filesystem::path& appFolder, BackupPipeline& pipeline,
                          const WorkerOperations& worker, const std::string& folder, bool forClear) {
  BackupRequest request = safetyCopyRequest(appFolder, folder);
  std::promise<BackupOutcome> promise;
  std::future<BackupOutcome> future = promise.get_future();
  // The callback refers to a promise on this stack, so the function must not return before
  // future.get().
  pipeline.makeBackup(std::move(request), [&promise](const BackupOutcome& o) { promise.set_value(o); });
  return finishSafetyCopy(appFolder, worker, future.get(), forClear);
}

}  // namespace vorn::host::backup
