// backup_copy_to_usb (args {fromPath, name, descriptor}): copies a finished backup into the
// backup folder of the chosen drive. Of the plugged-in drives with the descriptor's serial,
// the one whose marker matches gets the copy (a cloned stick shares its serial with the
// original); when none of them matches, the drive must be chosen again.
#include <sys/stat.h>

#include <cstdint>
#include <limits>

#include "backup/drives/commands.generated.hpp"
#include "backup/drives/drive_commands.hpp"

namespace vorn::host::backup::drives {

namespace {
constexpr std::uint64_t kSpareBytes = 1 << 20;  // free space kept beside the copy

bool serialIs(const DriveInfo& d, const std::string& serial) {
  if (d.serial.size() != serial.size()) return false;
  for (std::size_t i = 0; i < serial.size(); ++i) {
    char c = serial[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (d.serial[i] != c) return false;
  }
  return true;
}

// The drive is gone when it is no longer mounted where it was (the stick was pulled out
// during the copy).
bool stillMounted(const DriveRoots& roots, const DriveInfo& drive) {
  struct stat info {};
  if (::stat(drive.root.c_str(), &info) != 0) return false;
  for (const DriveInfo& d : listDrives(roots, {}))
    if (d.letter == drive.letter && d.serial == drive.serial) return true;
  return false;
}
}  // namespace

// The copy itself, on the calling thread: of the plugged-in drives with the descriptor's
// serial, the one whose marker matches gets the copy.
nlohmann::json copyToChosenDrive(const DriveRoots& roots, const BackupFileWork& work,
                                 const std::string& fromPath, const std::string& name,
                                 const UsbDescriptor& descriptor) {
  if (!work.requireTrustedFile || !work.copyVerified) throw CommandFailure(kNotJoined);
  work.requireTrustedFile(fromPath);
  std::optional<DriveInfo> target;
  bool serialSeen = false;
  for (const DriveInfo& d : listDrives(roots, {})) {
    if (!serialIs(d, descriptor.serial)) continue;
    serialSeen = true;
    if (markerMatches(readDriveMarker(d.root), descriptor.markerId)) {
      target = d;
      break;
    }
  }
  if (!target) throw CommandFailure(serialSeen ? "backup.usb_rechoose" : "backup.usb_gone");

  struct stat source {};
  if (::stat(fromPath.c_str(), &source) != 0) throw CommandFailure("backup.read_failed");
  const auto size = static_cast<std::uint64_t>(source.st_size);
  const std::uint64_t needed = size > std::numeric_limits<std::uint64_t>::max() - kSpareBytes
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : size + kSpareBytes;
  // When the space cannot be read the copy goes on and meets a full disk itself.
  if (auto space = diskSpace(target->root); space && space->free < needed)
    throw CommandFailure("backup.disk_full");

  try {
    return work.copyVerified(fromPath, backupFolderOf(*target), name);
  } catch (const std::exception& e) {
    std::string failure = failureText(e);
    if (failure == "backup.write_failed" && !stillMounted(roots, *target))
      failure = "backup.usb_gone";
    throw CommandFailure(failure);
  }
}

void backupCopyToUsbCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  UsbCopyRequest args;
  const BackupFileWork work = host.states->state<BackupFileWork>();
  try {
    args = backupCopyToUsbArgs(call).args;
    if (!work.requireTrustedFile || !work.copyVerified) return r->fail(kNotJoined);
    work.requireTrustedFile(args.fromPath);
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  const DriveRoots roots = host.states->state<DriveSetup>().roots;
  onBlockingPool(host, [r, roots, work, args = std::move(args)] {
    try {
      r->json(copyToChosenDrive(roots, work, args.fromPath, args.name, descriptorOf(args.descriptor)));
    } catch (const std::exception& e) {
      r->fail(failureText(e));
    }
  });
}

}  // namespace vorn::host::backup::drives
