// The online feature: the data worker's online host paths (the sync transport, the live
// channel, the picture exchange) served by online_service.hpp as the signed-in account. It
// reaches the account, the picture files and the worker only through core interfaces.
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::online {

void install(HostSetup& setup);

}  // namespace vorn::host::online
