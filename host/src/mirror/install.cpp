/*
 * Registers the mirror's commands and a callback that connects its paths to the host calls,
 * passing along the host's spawnBlocking.
 */
#include "mirror/install.hpp"

#include "core/host_setup.hpp"
#include "mirror/commands.generated.hpp"
#include "mirror/mirror_commands.hpp"

namespace vorn::host::mirror {

void install(HostSetup& setup) {
  setup.addCommands(commands());
  setup.serveHostPaths([](data::HostCalls& calls, HostContext& host) {
    return serveMirrorPaths(calls, host.spawnBlocking);
  });
}

}  // namespace vorn::host::mirror
