// usb_choose_backup (descriptor, name): hands one backup file on a chosen drive to a restore
// by its path. The drive is looked up first (a drive that is not plugged in, or whose marker
// does not match, answers "backup.usb_gone"), the name must be a backup file name, and the
// file must be a plain file of at most 2 GiB. The path then joins the files the user chose,
// so that the worker reads it through the same read gate as a file picked in the file
// dialog: the backup itself never crosses the page, whatever its size.
#include <sys/stat.h>

#include <cstdint>

#include "backup/drives/commands.generated.hpp"
#include "backup/drives/drive_commands.hpp"
#include "core/atomic_file.hpp"
#include "core/chosen_paths.hpp"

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

void usbChooseBackupCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  UsbDescriptor descriptor;
  std::string name;
  try {
    descriptor = descriptorFrom(call.arg<nlohmann::json>("descriptor"));
    name = call.arg<std::string>("name");
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  const DriveRoots roots = host.states->state<DriveSetup>().roots;
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  onBlockingPool(host, [r, roots, chosen, descriptor = std::move(descriptor), name = std::move(name)] {
    std::optional<DriveInfo> drive = findUsbDrive(listDrives(roots, {}), descriptor);
    if (!drive) return r->fail("backup.usb_gone");
    if (!validFileName(name)) return r->fail("file.bad_name");
    if (!hasBackupExtension(name)) return r->fail("file.bad_type");
    const std::filesystem::path file = backupFolderOf(*drive) / name;
    // Not followed: a link on the drive is no backup of it.
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return r->fail("backup.read_failed");
    if (static_cast<std::uint64_t>(info.st_size) > kLargestBackup) return r->fail("backup.too_large");
    const std::string path = file.string();
    if (checkPathShape(path)) return r->fail("file.bad_path");
    chosen->rememberFile(path);
    r->json(path);
  });
}

}  // namespace vorn::host::backup::drives
