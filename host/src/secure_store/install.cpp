/*
 * Builds the one SecureServices object and hands it to the host: the page's commands, the core's
 * record interface, the worker's gate and the staff path all work on it. The callbacks keep
 * pointers and references into it, so it must stay alive as long as they do.
 */
#include "secure_store/install.hpp"

#include "core/host_setup.hpp"
#include "core/secret_records.hpp"
#include "secure_store/commands.generated.hpp"
#include "secure_store/secure_commands.hpp"

namespace vorn::host::secure_store {

void install(HostSetup& setup) {
  SecureServices& services = setup.states().manage<SecureServices>(setup.appFolder());
  setup.addCommands(commands());
  // Other features reach the records through the core's interface.
  SecureStore* store = &services.store;
  // These callbacks go straight to the store, past the key check that the page's commands make.
  setup.states().manage<SecretRecords>().connect(SecretRecords::Store{
      [store](const std::string& key) { return store->get(key); },
      [store](const std::string& key, const std::string& value) { store->set(key, value); },
      [store](const std::string& key) { store->remove(key); }});
  setup.gateWorker(services.lock.gate());
  setup.serveHostPaths([&services](data::HostCalls& calls, HostContext&) {
    return serveStaffPaths(calls, services);
  });
}

}  // namespace vorn::host::secure_store
