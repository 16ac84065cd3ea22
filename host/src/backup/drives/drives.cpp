/*
 * Finds the mounted drives that can take a backup, and reads or writes the marker that tells one
 * stick from another. A listing joins the mount table (where a file system sits), sysfs (whether
 * its disk is removable) and the /dev/disk links or udev's records (volume id and label). Nothing
 * is kept between calls, so a result describes the drives at that moment. Marking a drive puts an
 * id into its backup folder; finding it again needs both the volume serial and that id to agree.
 * Failed writes and bad descriptors leave as CommandFailure with a key, while an unreadable source
 * makes a drive drop out or lose a detail.
 */
#include "backup/drives/drives.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/call.hpp"
#include "core/tokens.hpp"

namespace vorn::host::backup::drives {

namespace {

// File systems that are never offered: over the network, on optical discs, or with no disk
// under them at all. A mount whose source is no block device is skipped anyway; these are the
// ones that can still name a device.
const std::set<std::string, std::less<>> kSkippedTypes = {
    // network
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "afs", "ceph", "glusterfs", "fuse.sshfs",
    "fuse.glusterfs", "fuse.rclone", "davfs", "fuse.davfs2", "lustre", "gfs2",
    // optical
    "iso9660", "udf",
    // pseudo and in-memory
    "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2", "debugfs",
    "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl", "mqueue", "hugetlbfs",
    "autofs", "binfmt_misc", "overlay", "squashfs", "efivarfs", "nsfs", "rpc_pipefs"};

// Paths whose drives are the system's own, beside the home folder and the caller's extra paths.
const char* const kSystemPaths[] = {"/", "/boot", "/boot/efi"};

// One line of the mount table. `root` is the folder of the file system that is mounted, "/" when
// it is the whole of it, and `point` is where it appears. `device` stays text because it is used
// as a file name in sysfs and in udev's data.
struct Mount {
  std::string device;  // "major:minor"
  std::string root;
  std::string point;
  std::string type;
  std::string source;
};

// The kernel writes space, tab, newline and backslash in mountinfo as "\ooo".
std::string unescapeOctal(std::string_view s) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // All three digits must be there and octal; otherwise the backslash is kept as an ordinary
    // character.
    if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) && octal(s[i + 3])) {
      // "\040" gives 0*64 + 4*8 + 0 = 32, a space.
      out.push_back(
          static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// An unreadable table gives an empty list, and so no drives; a malformed line is skipped without
// losing the others. The order of the table is kept, which owningMount needs to settle ties.
std::vector<Mount> readMounts(const fs::path& mountinfo) {
  std::vector<Mount> mounts;
  std::ifstream in(mountinfo);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options, word;
    if (!(fields >> id >> parent >> device >> root >> point >> options)) continue;
    // Optional fields end at a lone "-"; then the type, the source and the super options.
    bool separated = false;
    // The number of optional fields varies and may be zero, so the type cannot be found by
    // counting fields.
    while (fields >> word)
      if (word == "-") {
        separated = true;
        break;
      }
    std::string type, source;
    if (!separated || !(fields >> type >> source)) continue;
    // Unescaped only after the split at blanks, so a mount point with a space in it stays one
    // field.
    mounts.push_back(
        {device, unescapeOctal(root), unescapeOctal(point), type, unescapeOctal(source)});
  }
  return mounts;
}

// An empty file gives an empty string, not nothing, so callers that need content test for it
// themselves.
std::optional<std::string> readSmallFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// Whether the block device major:minor is removable; none when sysfs does not know it (then the
// drive's type cannot be told and it is not listed). A partition's answer is its disk's.
struct BlockDevice {
  std::string name;  // "sdb1", as /dev/disk's links name their targets
  bool removable = false;
};
std::optional<BlockDevice> blockDevice(const DriveRoots& roots, const std::string& majorMinor) {
  std::error_code ec;
  const fs::path link = roots.sysfs / "dev" / "block" / majorMinor;
  // The link resolves to the device's own sysfs folder, whose last part is the kernel's device
  // name.
  const fs::path dir = fs::canonical(link, ec);
  if (ec) return std::nullopt;
  std::optional<std::string> flag = readSmallFile(dir / "removable");
  // A partition has no such file itself, but its folder lies inside its disk's (".../sdb/sdb1"),
  // so the parent answers for it.
  if (!flag) flag = readSmallFile(dir.parent_path() / "removable");
  if (!flag || flag->empty()) return std::nullopt;
  // The file holds the digit and a newline, so only the first character is compared.
  return BlockDevice{dir.filename().string(), (*flag)[0] == '1'};
}

// "\x20" as udev escapes a byte in a /dev/disk link name.
std::string unescapeUdev(std::string_view s) {
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) >= 0 &&
        hex(s[i + 3]) >= 0) {
      // "\x20" gives 2*16 + 0 = 32, a space.
      out.push_back(static_cast<char>(hex(s[i + 2]) * 16 + hex(s[i + 3])));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Link names in /dev/disk/<kind> by the name of the device they point at.
std::map<std::string, std::string> diskLinks(const fs::path& folder) {
  std::map<std::string, std::string> byDevice;
  std::error_code ec;
  // A folder that does not exist sets `ec` at construction, so the loop is not entered and the map
  // stays empty.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code linkError;
    const fs::path target = fs::read_symlink(it->path(), linkError);
    if (linkError) continue;
    // A target such as "../../sdb1" is cut to "sdb1" to match BlockDevice::name. When several
    // links point at one device, the first one met is kept.
    byDevice.emplace(target.filename().string(), unescapeUdev(it->path().filename().string()));
  }
  return byDevice;
}

// The volume id and encoded label udev recorded for a block device; empty when it has none.
struct UdevVolume {
  std::string id, label;
};
UdevVolume udevVolume(const DriveRoots& roots, const std::string& majorMinor) {
  UdevVolume v;
  std::ifstream in(roots.udevData / ("b" + majorMinor));
  std::string line;
  while (std::getline(in, line)) {
    // 13 and 18 are the lengths of the two prefixes; change them together with the text.
    if (line.starts_with("E:ID_FS_UUID=")) v.id = line.substr(13);
    if (line.starts_with("E:ID_FS_LABEL_ENC=")) v.label = unescapeUdev(line.substr(18));
  }
  return v;
}

// The character after the prefix must be a slash: "/media/a" holds "/media/a/x" but not
// "/media/ab". "/" is handled apart because it already ends in that slash.
bool isPrefixPath(const std::string& mountPoint, const std::string& path) {
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  return path == mountPoint ||
         (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
          path[mountPoint.size()] == '/');
}

// The mount point of the mount that holds `path`: the longest mount point above it.
std::optional<std::string> owningMount(const std::vector<Mount>& mounts, const fs::path& path) {
  std::error_code ec;
  // Links are followed as far as the path exists and the rest is kept as written, so a folder not
  // yet created still has an owning mount.
  const std::string p = fs::weakly_canonical(path, ec).lexically_normal().string();
  if (ec || p.empty()) return std::nullopt;
  const Mount* best = nullptr;
  // With equal lengths the later line wins, since a mount made over another at the same point
  // hides the earlier one.
  for (const Mount& m : mounts)
    if (isPrefixPath(m.point, p) && (!best || m.point.size() >= best->point.size())) best = &m;
  if (!best) return std::nullopt;
  return best->point;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal is given no end for `b` and would read past a
  // shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decodes UTF-8, a bad sequence giving U+FFFD for its first byte.
std::vector<char32_t> decodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The leading bits of the first byte tell the length; 0 marks a byte that cannot start a
    // character.
    int length = b0 < 0x80           ? 1
                 : (b0 >> 5) == 0x6  ? 2
                 : (b0 >> 4) == 0xE  ? 3
                 : (b0 >> 3) == 0x1E ? 4
                                     : 0;
    // Only one byte is skipped, so a good character right after the damage survives. A sequence
    // cut off at the end, such as E2 82, gives two U+FFFD.
    if (length == 0 || i + length > s.size() || !isValidUtf8(s.substr(i, length))) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask strips the length bits, then each further byte adds six: C3 A9 gives 3, then 3*64 +
    // 41 = 233, U+00E9.
    char32_t c = length == 1   ? b0
                 : length == 2 ? (b0 & 0x1F)
                 : length == 3 ? (b0 & 0x0F)
                               : (b0 & 0x07);
    for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

// The reverse of decodeUtf8, whose output is its only input here; it does no range check of its
// own.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Trims whole characters, not bytes, because a space such as U+00A0 takes more than one byte. Bad
// bytes inside the text come back as U+FFFD.
std::string trimUnicodeSpace(std::string_view text) {
  const std::vector<char32_t> chars = decodeUtf8(text);
  std::size_t begin = 0, end = chars.size();
  while (begin < end && isUnicodeSpace(chars[begin])) ++begin;
  while (end > begin && isUnicodeSpace(chars[end - 1])) --end;
  std::string out;
  for (std::size_t i = begin; i < end; ++i) appendUtf8(out, chars[i]);
  return out;
}

// A used-up quota counts as a full disk. The error comes in as an argument so that cleanup calls
// cannot overwrite errno first.
[[noreturn]] void failWrite(int error) {
  throw CommandFailure(error == ENOSPC || error == EDQUOT ? "backup.disk_full"
                                                          : "backup.write_failed");
}

}  // namespace

// Without VORN_TEST_SEAMS the defaults of DriveRoots stand and these variables are ignored.
DriveRoots processDriveRoots() {
  DriveRoots roots;
#ifdef VORN_TEST_SEAMS
  if (const char* v = std::getenv("VORN_TEST_MOUNTINFO"); v && *v) roots.mountinfo = v;
  if (const char* v = std::getenv("VORN_TEST_SYSFS"); v && *v) roots.sysfs = v;
  if (const char* v = std::getenv("VORN_TEST_DEV_DISK"); v && *v) roots.devDisk = v;
  if (const char* v = std::getenv("VORN_TEST_UDEV_DATA"); v && *v) roots.udevData = v;
#endif
  return roots;
}

nlohmann::json toJson(const DriveInfo& d) {
  return {{"letter", d.letter}, {"label", d.label}, {"serial", d.serial},
          {"size", d.size},     {"free", d.free},   {"internal", d.internal}};
}

// Accepts an array in the order serial, label, size, markerId, or an object with those keys.
UsbDescriptor descriptorFrom(const nlohmann::json& v) {
  try {
    if (v.is_array() && v.size() == 4)
      return {v[0].get<std::string>(), v[1].get<std::string>(), v[2].get<std::uint64_t>(),
              v[3].get<std::string>()};
    if (v.is_object())
      return {v.at("serial").get<std::string>(), v.at("label").get<std::string>(),
              v.at("size").get<std::uint64_t>(), v.at("markerId").get<std::string>()};
  } catch (const nlohmann::json::exception&) {
  }
  // Reached by a value of neither shape, and also by one whose members are missing or of the wrong
  // type, through the empty catch above.
  throw CommandFailure("ipc.bad_args");
}

nlohmann::json toJson(const UsbDescriptor& d) {
  return {{"serial", d.serial}, {"label", d.label}, {"size", d.size}, {"markerId", d.markerId}};
}

// Makes the eight-digit upper-case serial that drives are compared by: "1a2b-3c4d" becomes
// "1A2B3C4D". A longer id keeps its first eight digits, and a shorter one is filled with zeros in
// front, "AB12" giving "0000AB12". serialIs in the copy command folds only the descriptor's side,
// so the result must stay upper case.
std::optional<std::string> serialFromVolumeId(std::string_view id) {
  std::string digits;
  for (char c : id) {
    if (c == '-') continue;
    if (!isHex(c)) return std::nullopt;
    digits.push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (digits.empty()) return std::nullopt;
  if (digits.size() >= 8) return digits.substr(0, 8);
  return std::string(8 - digits.size(), '0') + digits;
}

std::string cleanLabel(std::string_view raw) {
  std::string out;
  std::size_t kept = 0;
  for (char32_t c : decodeUtf8(raw)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    // The limit counts kept characters, not bytes, so a multi-byte character is never cut; dropped
    // control characters do not use it up.
    if (kept == 60) break;
    appendUtf8(out, c);
    ++kept;
  }
  return out;
}

std::optional<DiskSpace> diskSpace(const fs::path& path) {
  struct statvfs s {};
  if (::statvfs(path.c_str(), &s) != 0) return std::nullopt;
  // f_bavail is what an unprivileged process may use, without the blocks reserved for root. The
  // cast comes before the product so that it is computed in 64 bits.
  return DiskSpace{static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize,
                   static_cast<std::uint64_t>(s.f_blocks) * s.f_frsize};
}

// Lists what is left after the mounts holding a system path or one of `extraPaths` are taken out.
// With no extra paths, as the copy and the watcher call it, a drive holding a known backup folder
// can appear too.
std::vector<DriveInfo> listDrives(const DriveRoots& roots,
                                  const std::vector<fs::path>& extraPaths) {
  const std::vector<Mount> mounts = readMounts(roots.mountinfo);

  std::set<std::string> systemPoints;
  std::vector<fs::path> systemPaths(std::begin(kSystemPaths), std::end(kSystemPaths));
  // A relative value is ignored, as it would be resolved against the working directory.
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"})
    if (const char* v = std::getenv(name); v && *v == '/') systemPaths.emplace_back(v);
  systemPaths.insert(systemPaths.end(), extraPaths.begin(), extraPaths.end());
  for (const fs::path& p : systemPaths)
    if (auto point = owningMount(mounts, p)) systemPoints.insert(*point);

  const auto uuids = diskLinks(roots.devDisk / "by-uuid");
  const auto labels = diskLinks(roots.devDisk / "by-label");

  std::vector<DriveInfo> drives;
  std::set<std::string> seenDevices;
  for (const Mount& m : mounts) {
    // Only a whole file system (not a folder of one bound elsewhere), once per device.
    if (m.root != "/" || !m.source.starts_with("/dev/") || kSkippedTypes.contains(m.type)) continue;
    // The insert runs last, so a mount skipped before it does not use up its device: a bound
    // folder listed first leaves the whole file system still eligible.
    if (systemPoints.contains(m.point) || !seenDevices.insert(m.device).second) continue;
    auto device = blockDevice(roots, m.device);
    // "sr" devices are optical drives; this catches discs whose file system type is not in
    // kSkippedTypes.
    if (!device || device->name.starts_with("sr")) continue;
    UdevVolume volume;
    // The label links are consulted only when the id came from a link; otherwise id and label both
    // come from udev's record.
    if (auto id = uuids.find(device->name); id != uuids.end()) {
      volume.id = id->second;
      if (auto label = labels.find(device->name); label != labels.end())
        volume.label = label->second;
    } else {
      volume = udevVolume(roots, m.device);
    }
    auto serial = serialFromVolumeId(volume.id);
    // Without a serial a drive could not be recognised again, so it is not offered.
    if (!serial) continue;

    DriveInfo d;
    d.letter = m.point;
    d.root = m.point;
    d.serial = *serial;
    d.label = cleanLabel(volume.label);
    // When the space cannot be read the drive is still listed.
    if (auto space = diskSpace(d.root)) {
      d.size = space->total;
      d.free = space->free;
    }
    // The kernel's flag speaks of removable media, so a USB hard disk can count as internal.
    d.internal = !device->removable;
    drives.push_back(std::move(d));
  }
  // Callers that take the first match depend on this order, which does not change with the order
  // of mounting.
  std::sort(drives.begin(), drives.end(),
            [](const DriveInfo& a, const DriveInfo& b) { return a.letter < b.letter; });
  return drives;
}

fs::path backupFolderOf(const DriveInfo& drive) { return drive.root / kBackupFolderName; }

// Answers the trimmed text without judging it: a marker that is no valid id still counts as
// present for the watcher. Callers that need an id check it themselves.
std::optional<std::string> readDriveMarker(const fs::path& root) {
  std::optional<std::string> text = readSmallFile(root / kBackupFolderName / kMarkerName);
  if (!text || !isValidUtf8(*text)) return std::nullopt;
  return trimUnicodeSpace(*text);
}

bool validMarkerId(std::string_view text) {
  const std::string trimmed = trimUnicodeSpace(text);
  return trimmed.size() == 32 && std::all_of(trimmed.begin(), trimmed.end(), isHex);
}

// Expects `marker` already trimmed, as readDriveMarker gives it. `markerId` needs no hex test,
// because it must equal a marker that has passed one.
bool markerMatches(const std::optional<std::string>& marker, std::string_view markerId) {
  if (!marker || !validMarkerId(*marker)) return false;
  const std::string id = trimUnicodeSpace(markerId);
  return id.size() == 32 && equalIgnoringAsciiCase(*marker, id);
}

// The marker is read only when the serial agrees, so other drives are not touched.
std::optional<DriveInfo> findUsbDrive(const std::vector<DriveInfo>& drives,
                                      const UsbDescriptor& descriptor) {
  for (const DriveInfo& d : drives)
    if (equalIgnoringAsciiCase(d.serial, descriptor.serial) &&
        markerMatches(readDriveMarker(d.root), descriptor.markerId))
      return d;
  return std::nullopt;
}

std::string newMarkerId() {
  try {
    return randomHex16();
  } catch (const std::runtime_error&) {
    throw CommandFailure("backup.write_failed");
  }
}

// Answers the drive's id in lower case, writing a marker only when no valid one is there. A new
// marker goes to a ".part" file first and gets its final name at the end.
std::string markDrive(const DriveInfo& drive) {
  const fs::path folder = backupFolderOf(drive);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) failWrite(ec.value());

  // A drive chosen before (here or on another PC) keeps its id, so descriptors saved
  // elsewhere stay good; the pages keep ids in lower case.
  if (std::optional<std::string> marker = readDriveMarker(drive.root);
      marker && validMarkerId(*marker)) {
    // Only the returned copy is lowered; the file stays as it is, since markerMatches ignores
    // case.
    std::string id = *marker;
    std::transform(id.begin(), id.end(), id.begin(), lowerAscii);
    return id;
  }

  const std::string id = newMarkerId();
  const fs::path part = folder / (std::string(kMarkerName) + ".part");
  const fs::path marker = folder / kMarkerName;
  // Throws in every case, so the code after a call to it is not reached. errno is read for the
  // argument before unlink can change it.
  auto fail = [&](int error) {
    ::unlink(part.c_str());
    failWrite(error);
  };
  // O_TRUNC reuses a ".part" left by an interrupted run, and O_NOFOLLOW makes the open fail when
  // that name is a symbolic link.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) fail(errno);
  std::size_t written = 0;
  // write may take fewer bytes than asked, so it continues from where it stopped.
  while (written < id.size()) {
    const ssize_t n = ::write(fd, id.data() + written, id.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so EIO stands in for it.
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      fail(error);
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushed before the rename, so a stick pulled right after the choice never holds an empty
  // marker under the final name.
  if (::fsync(fd) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    fail(error);
  }
  // close can still report a failed write, so its result counts before the file gets its final
  // name.
  if (::close(fd) != 0) fail(errno);
  // Replaces an invalid old marker in one step; a reader finds the old text or the complete new
  // id.
  if (::rename(part.c_str(), marker.c_str()) != 0) fail(errno);
  // Flushes the folder so that the new name reaches the stick as well. A failure here is ignored,
  // as the marker is already in place.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return id;
}

}  // namespace vorn::host::backup::drives
