// usb_drives: the drives that may be chosen for backups, in mount-point order.
#include "backup/drives/commands.generated.hpp"
#include "backup/drives/drive_commands.hpp"

namespace vorn::host::backup::drives {

void usbDrivesCommand(Call, std::shared_ptr<Responder> r, HostContext& host) {
  const DriveRoots roots = host.states->state<DriveSetup>().roots;
  onBlockingPool(host, [r, roots, known = knownBackupFolders(host)] {
    nlohmann::json list = nlohmann::json::array();
    for (const DriveInfo& d : listDrives(roots, known)) list.push_back(toJson(d));
    r->json(std::move(list));
  });
}

}  // namespace vorn::host::backup::drives
