// BackupFileWork: what the drive commands need of the backup files, and the one place where
// the backup feature hands it over. The backup feature fills it in its install() (through
// setup.states().manage<BackupFileWork>(), whichever feature installs first makes it), before
// the server starts; the drive commands read it when they run, on blocking-pool jobs.
//
// Until a member is filled, the command that needs it fails with kNotJoined and does nothing:
// a copy never reports a success that did not happen.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vorn::host::backup::drives {

inline constexpr const char* kNotJoined =
    "The backup files are not joined to the drives in this build.";

struct BackupFileWork {
  // The folders of backup-folders.json (the trusted backup folders); a drive holding one is
  // never offered as a backup drive. Beside them the drive commands always keep out the app
  // folder and "$HOME/VORN POS Backups".
  std::function<std::vector<std::filesystem::path>()> trustedFolders;
  // The trusted-file gate: throws CommandFailure with its key when `path` may not be read.
  std::function<void(const std::string& path)> requireTrustedFile;
  // The listing of one backup folder, not deep: a list of backup entries; throws
  // CommandFailure with its key.
  std::function<nlohmann::json(const std::filesystem::path& folder)> listFolder;
  // The copy-and-verify step under the copy lock: `from` copied into `folder` as `name` through
  // "<name>.part", flushed, renamed and read back; answers the copied file, throws
  // CommandFailure with its key.
  std::function<nlohmann::json(const std::filesystem::path& from,
                               const std::filesystem::path& folder, const std::string& name)>
      copyVerified;
  // The backup scheduler's arrival hook: the watcher calls it with the serial of each
  // "usb-arrived" it sends, on the watcher's thread.
  std::function<void(const std::string& serial)> arrived;
};

}  // namespace vorn::host::backup::drives
