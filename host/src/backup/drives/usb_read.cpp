// usb_read (descriptor, name): the bytes of one backup file on a chosen drive. The drive is
// looked up first, so a bad name on a drive that is not plugged in answers "backup.usb_gone".
#include <sys/stat.h>

#include <cstdint>

#include "backup/drives/commands.generated.hpp"
#include "backup/drives/drive_commands.hpp"
#include "core/atomic_file.hpp"

namespace vorn::host::backup::drives {

namespace {
constexpr std::uint64_t kLargestBackup = std::uint64_t{2} << 30;  // 2 GiB

bool hasBackupExtension(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".vbk";
}
}  // namespace

std::optional<std::string> findUsbBackup(const DriveRoots& roots, const UsbDescriptor& descriptor,
                                         const std::string& name, std::filesystem::path& file) {
  std::optional<DriveInfo> drive = findUsbDrive(listDrives(roots, {}), descriptor);
  if (!drive) return "backup.usb_gone";
  if (!validFileName(name)) return "file.bad_name";
  if (!hasBackupExtension(name)) return "file.bad_type";
  file = backupFolderOf(*drive) / name;
  // Not followed: a link on the drive is no backup of it.
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "backup.read_failed";
  if (static_cast<std::uint64_t>(info.st_size) > kLargestBackup) return "backup.too_large";
  return std::nullopt;
}

void usbReadCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  UsbDescriptor descriptor;
  std::string name;
  try {
    auto args = usbReadArgs(call);
    descriptor = descriptorOf(args.descriptor);
    name = std::move(args.name);
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  const DriveRoots roots = host.states->state<DriveSetup>().roots;
  onBlockingPool(host, [r, roots, descriptor = std::move(descriptor), name = std::move(name)] {
    std::filesystem::path file;
    if (auto failure = findUsbBackup(roots, descriptor, name, file)) return r->fail(*failure);
    std::string bytes;
    if (readWholeFile(file, bytes)) return r->fail("backup.read_failed");
    r->bytes(std::move(bytes));
  });
}

}  // namespace vorn::host::backup::drives
