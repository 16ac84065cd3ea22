// usb_check (descriptor): the chosen drive when it is plugged in, else null.
#include "backup/drives/commands.generated.hpp"
#include "backup/drives/drive_commands.hpp"

namespace vorn::host::backup::drives {

void usbCheckCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  UsbDescriptor descriptor;
  try {
    descriptor = descriptorOf(usbCheckArgs(call).descriptor);
  } catch (const std::exception& e) {
    return r->fail(failureText(e));
  }
  // Copied here and captured by value, since the job may run after this function has returned.
  const DriveRoots roots = host.states->state<DriveSetup>().roots;
  onBlockingPool(host, [r, roots, descriptor = std::move(descriptor)] {
    // No extra paths are given, unlike in usb_drives: a chosen drive is found even when it holds a
    // known backup folder.
    std::optional<DriveInfo> drive = findUsbDrive(listDrives(roots, {}), descriptor);
    r->json(drive ? toJson(*drive) : nlohmann::json(nullptr));
  });
}

}  // namespace vorn::host::backup::drives
