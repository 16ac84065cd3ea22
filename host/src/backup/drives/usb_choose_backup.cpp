// usb_choose_backup (descriptor, name): hands one backup file on a chosen drive to a restore
// by its path. The drive is looked up first (a drive that is not plugged in, or whose marker
// does not match, answers "backup.usb_gone"), the name must be a backup file name, and the
// file must be a plain file of at most 2 GiB. The path then joins the files the user chose,
// so that the worker reads it through the same read gate as a file picked in the file
// dialog: the backup itself never crosses the page, whatever its size.
#include "backup/drives/commands.generated.hpp"
#include "backup/drives/drive_commands.hpp"
#include "core/atomic_file.hpp"
#include "core/chosen_paths.hpp"

namespace vorn::host::backup::drives {

void usbChooseBackupCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  UsbDescriptor descriptor;
  std::string name;
  try {
    auto args = usbChooseBackupArgs(call);
    descriptor = descriptorOf(args.descriptor);
    name = std::move(args.name);
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  const DriveRoots roots = host.states->state<DriveSetup>().roots;
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  onBlockingPool(host, [r, roots, chosen, descriptor = std::move(descriptor), name = std::move(name)] {
    std::filesystem::path file;
    if (auto failure = findUsbBackup(roots, descriptor, name, file)) return r->fail(*failure);
    const std::string path = file.string();
    if (checkPathShape(path)) return r->fail("file.bad_path");
    chosen->rememberFile(path);
    r->json(path);
  });
}

}  // namespace vorn::host::backup::drives
