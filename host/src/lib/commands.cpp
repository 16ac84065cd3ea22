// The host commands of this build. A command joins this table when its work is built;
// a name missing here answers as an unknown command.
#include "lib/bridge.hpp"
#include "lib/device.hpp"

namespace vorn::host {
namespace {

void deviceNameCommand(Call, std::shared_ptr<Responder> r, HostContext&) { r->json(deviceName()); }

void bootElapsedCommand(Call, std::shared_ptr<Responder> r, HostContext&) { r->json(bootElapsedMs()); }

}  // namespace

std::vector<CommandEntry> hostCommands() {
  return {
      {"device_name", deviceNameCommand, true, Bridge::kDefaultBodyLimit},
      {"boot_elapsed_ms", bootElapsedCommand, true, Bridge::kDefaultBodyLimit},
  };
}

}  // namespace vorn::host
