// What the drive commands share: the managed state of the drive feature and the known backup
// folders that keep a drive out of the choice. Included by the command files of this folder
// only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backup/drives/backup_file_work.hpp"
#include "backup/drives/commands.generated.hpp"
#include "backup/drives/drives.hpp"
#include "core/blocking_pool.hpp"
#include "core/command.hpp"
#include "core/states.hpp"

namespace vorn::host::backup::drives {

// Managed state, made at install and read-only afterwards: where drives are looked up and the
// app folder (a drive holding it is never offered).
struct DriveSetup {
  DriveRoots roots;
  std::filesystem::path appFolder;
};

// The trusted backup folders, the app folder and the default backup folder: a drive holding
// one of them is never listed for usb_drives and usb_choose.
inline std::vector<std::filesystem::path> knownBackupFolders(HostContext& host) {
  std::vector<std::filesystem::path> folders;
  const BackupFileWork& work = host.states->state<BackupFileWork>();
  if (work.trustedFolders) folders = work.trustedFolders();
  const DriveSetup& setup = host.states->state<DriveSetup>();
  if (!setup.appFolder.empty()) folders.push_back(setup.appFolder);
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    folders.push_back(std::filesystem::path(home) / kBackupFolderName);
  return folders;
}

// A descriptor as a command's checked arguments carry it (its size declared as at least 0).
inline UsbDescriptor descriptorOf(const DriveDescriptor& d) {
  return {d.serial, d.label, static_cast<std::uint64_t>(d.size), d.markerId};
}

// backup_copy_to_usb's work (backup_copy_to_usb.cpp), also the scheduler's: throws
// CommandFailure with its key.
nlohmann::json copyToChosenDrive(const DriveRoots& roots, const BackupFileWork& work,
                                 const std::string& fromPath, const std::string& name,
                                 const UsbDescriptor& descriptor);

// One backup file on a chosen drive, checked as every read of one is (usb_read.cpp): the
// drive looked up first (not plugged in, or its marker not matching: "backup.usb_gone"),
// then a backup file name ("file.bad_name", "file.bad_type"), then a plain file, not
// followed when it is a link ("backup.read_failed"), of at most 2 GiB ("backup.too_large").
// Answers the failure key, or nothing with `file` set. Blocks: run it on the blocking pool.
std::optional<std::string> findUsbBackup(const DriveRoots& roots, const UsbDescriptor& descriptor,
                                         const std::string& name, std::filesystem::path& file);

}  // namespace vorn::host::backup::drives
