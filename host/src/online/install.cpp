#include "online/install.hpp"

#include "core/host_setup.hpp"
#include "online/online_service.hpp"

namespace vorn::host::online {

void install(HostSetup& setup) {
  OnlineService* service = &setup.states().manage<OnlineService>(
      setup.states(), OnlineService::Options{setup.appFolder(), {}, {}, {}});
  setup.serveHostPaths(
      [service](data::HostCalls& calls, HostContext&) { return service->serve(calls); });
  // A new page session starts a new sync service in the worker: it hears the link again.
  setup.onMainPageStarted([service] { service->sendLink(); });
}

}  // namespace vorn::host::online
