// Removable drives as backup targets: the listing of mounted drives, the drive marker that
// tells one stick from another, and the match of a plugged-in drive against a chosen one.
//
// A drive here is one mounted block-device file system. Its "letter" is its mount point (the
// path the desktop mounted it at, which changes from one plugging to the next, as a letter
// would); its serial is the 8 upper-case hexadecimal digits of its volume id, and the marker
// file in its backup folder is what tells two drives of one serial apart (a cloned stick).
// The volume id and label come from /dev/disk/by-uuid and by-label, else from udev's record of
// the device. Network, optical and pseudo file systems are never listed; neither is a drive that
// holds the system, the user's home or one of the caller's extra paths (the known backup folders).
//
// Nothing is cached: every listing reads the mount table, sysfs and /dev/disk afresh. The
// functions share no state and take no lock; they run on the watcher and on blocking-pool jobs
// at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::host::backup::drives {

namespace fs = std::filesystem;

// Where the system tells about its drives. The real roots outside test builds; a test build
// may point them at folders of its own (VORN_TEST_SEAMS), so that a plain folder stands in for
// a plugged-in stick where mounting is refused.
struct DriveRoots {
  fs::path mountinfo = "/proc/self/mountinfo";
  fs::path sysfs = "/sys";
  fs::path devDisk = "/dev/disk";
  // udev's record of each block device ("b<major>:<minor>"), which names the volume id of a
  // device that /dev/disk/by-uuid cannot: of two cloned sticks only one gets the link.
  fs::path udevData = "/run/udev/data";
};

// The roots of this process: the real ones, or in a test build those named by
// VORN_TEST_MOUNTINFO, VORN_TEST_SYSFS, VORN_TEST_DEV_DISK and VORN_TEST_UDEV_DATA when set.
DriveRoots processDriveRoots();

struct DriveInfo {
  std::string letter;  // the mount point
  std::string label;   // cleaned; "" without one
  std::string serial;  // 8 upper-case hexadecimal digits
  std::uint64_t size = 0;
  std::uint64_t free = 0;
  bool internal = false;  // true: a fixed disk; false: a removable drive
  fs::path root;          // the mount point as a path (not part of the JSON)
};
nlohmann::json toJson(const DriveInfo& drive);

// A chosen drive as the pages keep it. Read from an object (other keys skipped) or an array of
// the four values; anything else throws CommandFailure("ipc.bad_args").
struct UsbDescriptor {
  std::string serial;
  std::string label;
  std::uint64_t size = 0;
  std::string markerId;
};
UsbDescriptor descriptorFrom(const nlohmann::json& value);
nlohmann::json toJson(const UsbDescriptor& descriptor);

inline constexpr std::string_view kBackupFolderName = "VORN POS Backups";
inline constexpr std::string_view kMarkerName = ".vorn-pos-drive";

// The serial of a volume id as /dev/disk/by-uuid names it: its hexadecimal digits (hyphens
// dropped) upper-cased, the first 8 of a longer id, a shorter one padded on the left with 0.
// "1A2B-3C4D" -> "1A2B3C4D"; none for an id with other characters or no digit at all.
std::optional<std::string> serialFromVolumeId(std::string_view id);

// A label as shown: the UTF-8 text with bad sequences replaced by U+FFFD, control characters
// (below U+0020 and U+007F..U+009F) dropped, cut to its first 60 characters.
std::string cleanLabel(std::string_view raw);

// The mounted drives that may take backups, ordered by mount point. Never fails: a drive whose
// details cannot be read is left out; one whose space cannot be read has size and free 0.
std::vector<DriveInfo> listDrives(const DriveRoots& roots, const std::vector<fs::path>& extraPaths);

// (free bytes available to this user, total bytes); none when statvfs fails.
struct DiskSpace {
  std::uint64_t free = 0;
  std::uint64_t total = 0;
};
std::optional<DiskSpace> diskSpace(const fs::path& path);

fs::path backupFolderOf(const DriveInfo& drive);

// The marker text of a drive (trimmed of white space), or none when the file is missing,
// unreadable or not UTF-8.
std::optional<std::string> readDriveMarker(const fs::path& root);
// 32 hexadecimal digits after trimming.
bool validMarkerId(std::string_view text);
bool markerMatches(const std::optional<std::string>& marker, std::string_view markerId);

// The first drive whose serial equals the descriptor's (ignoring case) and whose marker
// matches its marker id; a drive of that serial with another marker is passed over.
std::optional<DriveInfo> findUsbDrive(const std::vector<DriveInfo>& drives,
                                      const UsbDescriptor& descriptor);

// 32 lower-case hexadecimal digits from the system's random source.
std::string newMarkerId();

// Makes the drive's backup folder and, unless a valid marker is already there, writes a new
// one (".part", fsync, rename, folder fsync). Answers the marker id, or throws CommandFailure
// with "backup.disk_full" or "backup.write_failed".
std::string markDrive(const DriveInfo& drive);

}  // namespace vorn::host::backup::drives
