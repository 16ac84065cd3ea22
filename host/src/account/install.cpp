#include "account/install.hpp"

#include "account/sign_in_listener.hpp"
#include "core/host_setup.hpp"

namespace vorn::host::account {

void install(HostSetup& setup) { setup.states().manage<OauthListenerState>(); }

}  // namespace vorn::host::account
