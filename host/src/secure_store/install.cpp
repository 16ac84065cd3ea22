#include "secure_store/install.hpp"

#include "core/host_setup.hpp"
#include "secure_store/commands.generated.hpp"
#include "secure_store/secure_commands.hpp"

namespace vorn::host::secure_store {

void install(HostSetup& setup) {
  SecureServices& services = setup.states().manage<SecureServices>(setup.appFolder());
  setup.addCommands(commands());
  setup.gateWorker(services.lock.gate());
  setup.serveHostPaths([&services](data::HostCalls& calls, HostContext&) {
    return serveStaffPaths(calls, services);
  });
}

}  // namespace vorn::host::secure_store
