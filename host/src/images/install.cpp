#include "images/install.hpp"

#include "core/host_setup.hpp"
#include "images/commands.generated.hpp"
#include "images/picture_commands.hpp"

namespace vorn::host::images {

void install(HostSetup& setup) {
  setup.addCommands(commands());
  setup.serveHostPaths([](data::HostCalls& calls, HostContext& host) {
    return servePicturePaths(calls, host.spawnBlocking);
  });
}

}  // namespace vorn::host::images
