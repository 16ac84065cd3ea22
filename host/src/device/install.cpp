/*
 * Registers the device commands; each handler computes its value and answers before returning,
 * without reading the call or the host context.
 */
#include "device/install.hpp"

#include "core/host_setup.hpp"
#include "device/commands.generated.hpp"
#include "device/device_facts.hpp"

namespace vorn::host::device {

void deviceNameCommand(Call, std::shared_ptr<Responder> r, HostContext&) { r->json(deviceName()); }

void bootElapsedMsCommand(Call, std::shared_ptr<Responder> r, HostContext&) {
  r->json(bootElapsedMs());
}

void install(HostSetup& setup) { setup.addCommands(commands()); }

}  // namespace vorn::host::device
