// The folders a backup command may touch, and the two gates every backup command passes
// before it touches anything: the folder gate and the file gate. A page that names a path
// gets a failure key unless the path's folder is trusted: the default backup folder
// ($HOME/VORN POS Backups), a folder the user picked in the folder dialog and trusted
// (backup-folders.json in the app folder), the "Before restore" sub-folder of one of these,
// or the host's own backup-temp folder.
//
// The gates compare resolved paths (every link followed, as the kernel reports it for the
// open folder) and answer the folder open: commands then open files by name under that
// descriptor with O_NOFOLLOW, so a link swapped in after the check leads nowhere.
//
// Pure functions over the file system; any thread (the commands call them on the blocking
// pool). Failures are thrown as CommandFailure with the command's key.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chosen_paths.hpp"

namespace vorn::host::backup {

namespace fs = std::filesystem;

// A folder that passed the folder gate: its path as the gate answers it (resolved, except
// for the temporary folder, answered as built) and the folder opened for reading.
struct TrustedFolder {
  std::string path;
  OpenedFile dir;
};

// A file whose folder passed the gate, and the file's name in it.
struct TrustedFile {
  TrustedFolder folder;
  std::string name;
  std::string path() const;
};

// What the folder commands answer: {path, onOneDrive}.
struct FolderChoice {
  std::string path;
  bool onOneDrive = false;
};

inline constexpr std::string_view kBeforeRestore = "Before restore";
inline constexpr std::string_view kTempFolderName = "backup-temp";
inline constexpr std::string_view kTrustedListName = "backup-folders.json";
// A file in backup-temp older than this is swept at the next use of the folder.
inline constexpr long long kTempFileLifeSeconds = 86'400;

// The path shape of a folder from the page: checkPathShape() after any trailing "/" is
// dropped (a bare "/" fails). None when good, else "file.bad_path".
std::optional<std::string> checkFolderShape(std::string_view path);

// The trusted list; a missing, unreadable or malformed file reads as the empty list.
std::vector<std::string> loadTrustedFolders(const fs::path& appFolder);

// $HOME/VORN POS Backups, created with its parents; "backup.folder_not_writable" when HOME
// is unset, empty or the folder cannot be made.
fs::path defaultBackupFolder();

// <app folder>/backup-temp, created and swept (plain files last written more than 24 hours
// ago are deleted); "backup.write_failed" when it cannot be made.
fs::path backupTempDir(const fs::path& appFolder);

// The folders no backup may be kept in, in the form they are compared: the app folder, the
// user's data and configuration folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME or their defaults)
// and the system's own trees.
std::vector<std::string> forbiddenRoots(const fs::path& appFolder);
// The folders of desktop clients that sync to a cloud ($OneDrive, $OneDriveConsumer,
// $OneDriveCommercial when set).
std::vector<std::string> cloudSyncedRoots();
// True when `path` is `root` or lies below it (comparison forms, component by component).
bool liesUnder(std::string_view path, std::string_view root);

// The backup folder of a removable drive that the drive commands matched by its marker: the
// drive gate stands in for the trust list here. Opened without following a link in its last
// part, answered with its resolved path; "backup.folder_missing" when it is not a folder.
TrustedFolder openDriveFolder(const fs::path& folder);

// The folder gate. Failures: "backup.write_failed", "backup.folder_not_writable",
// "backup.folder_not_trusted", "backup.folder_missing".
TrustedFolder requireTrustedFolder(const fs::path& appFolder, std::string_view folder);
// The file gate: the path's shape ("backup.folder_not_trusted"), then the folder gate on its
// parent.
TrustedFile requireTrustedFile(const fs::path& appFolder, std::string_view path);

// backup_folder_trust's work: `chosen` says whether the user picked the folder in the
// dialog. Failures: "backup.write_failed", "backup.folder_not_allowed",
// "backup.folder_not_chosen", "backup.folder_missing", "backup.folder_not_writable".
FolderChoice trustFolder(const fs::path& appFolder, std::string_view path, bool chosen);

// The "Before restore" folder of a trusted folder, created.
std::string beforeRestoreFolder(const fs::path& appFolder, std::string_view folder);

}  // namespace vorn::host::backup
