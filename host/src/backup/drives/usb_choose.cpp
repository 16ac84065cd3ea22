// usb_choose (letter): chooses the listed drive mounted at `letter` (the whole mount point, as
// usb_drives answered it): makes its backup folder, keeps a valid marker or writes a new one,
// and answers the drive's descriptor.
#include "backup/drives/commands.generated.hpp"
#include "backup/drives/drive_commands.hpp"

namespace vorn::host::backup::drives {

void usbChooseCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string letter;
  try {
    letter = usbChooseArgs(call).letter;
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  const DriveRoots roots = host.states->state<DriveSetup>().roots;
  onBlockingPool(host, [r, roots, known = knownBackupFolders(host), letter = std::move(letter)] {
    try {
      for (const DriveInfo& d : listDrives(roots, known)) {
        if (d.letter != letter) continue;
        std::string markerId = markDrive(d);
        return r->json(toJson(UsbDescriptor{d.serial, d.label, d.size, std::move(markerId)}));
      }
      r->fail("backup.usb_gone");
    } catch (const std::exception& e) {
      r->fail(failureText(e));
    }
  });
}

}  // namespace vorn::host::backup::drives
