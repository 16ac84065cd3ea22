// usb_list (descriptor): the backups in the backup folder of a chosen drive.
#include "backup/drives/commands.generated.hpp"
#include "backup/drives/drive_commands.hpp"

namespace vorn::host::backup::drives {

void usbListCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  UsbDescriptor descriptor;
  try {
    descriptor = descriptorOf(usbListArgs(call).descriptor);
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  const DriveRoots roots = host.states->state<DriveSetup>().roots;
  // A copy, so that the job carries its own listFolder and does not look up the managed states on
  // the pool.
  const BackupFileWork work = host.states->state<BackupFileWork>();
  onBlockingPool(host, [r, roots, work, descriptor = std::move(descriptor)] {
    try {
      std::optional<DriveInfo> drive = findUsbDrive(listDrives(roots, {}), descriptor);
      if (!drive) return r->fail("backup.usb_gone");
      // Tested after the lookup, so a drive that is not plugged in answers "backup.usb_gone" even
      // while no listing callback is set; calling an empty one would throw.
      if (!work.listFolder) return r->fail(kNotJoined);
      r->json(work.listFolder(backupFolderOf(*drive)));
    } catch (const std::exception& e) {
      r->fail(failureText(e));
    }
  });
}

}  // namespace vorn::host::backup::drives
