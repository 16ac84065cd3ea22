// The backup feature's state: the app folder its files live in (backup-folders.json,
// backup-state.json, backup-temp), and the free-space reading of a folder's disk.
// One instance, managed from install(); read-only after start, any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/command.hpp"
#include "data/host_calls.hpp"

namespace vorn::host::backup {

struct BackupFolders {
  explicit BackupFolders(std::filesystem::path app) : appFolder(std::move(app)) {}
  std::filesystem::path appFolder;
};

// The space of the disk that holds an open folder, for the calling user: `free` the bytes
// available to them (statvfs f_bavail), `total` the bytes of the file system.
struct DiskSpace {
  std::uint64_t free = 0;
  std::uint64_t total = 0;
};
std::optional<DiskSpace> diskSpaceOf(int dirFd);

// Margins of the disk check: above a stated need, and when no need is stated.
inline constexpr std::uint64_t kDiskMargin = 1ull << 30;
inline constexpr std::uint64_t kDiskDefaultNeed = 5ull << 30;
inline constexpr std::size_t kStateMaxBytes = 65'536;

// The disk check: none when there is room, else the free bytes and the smallest free space
// that would pass.
struct DiskShortage {
  std::uint64_t free = 0;
  std::uint64_t required = 0;
};
std::optional<DiskShortage> diskShortage(std::uint64_t free, std::uint64_t need);

// Serves backup.readChosen and backup.openChosen on the worker's host paths
// (chosen_backup_path.cpp).
std::vector<data::HostCalls::Serving> serveChosenBackupPath(data::HostCalls& calls, HostContext& host);

#ifdef VORN_TEST_SEAMS
// Test builds only: every disk reports this free space (and total) until reset with none.
void pretendFreeSpace(std::optional<std::uint64_t> bytes);
#endif

}  // namespace vorn::host::backup

namespace vorn::platform {
class FileDialogs;
}

namespace vorn::host::backup {

// The file manager's reveal, handed over once the desktop exists (none without windows
// answers as a failure). Any thread.
class RevealService {
 public:
  void set(std::shared_ptr<platform::FileDialogs> dialogs) {
    std::lock_guard g(lock_);
    dialogs_ = std::move(dialogs);
  }
  std::shared_ptr<platform::FileDialogs> get() const {
    std::lock_guard g(lock_);
    return dialogs_;
  }

 private:
  mutable std::mutex lock_;
  std::shared_ptr<platform::FileDialogs> dialogs_;
};

}  // namespace vorn::host::backup
