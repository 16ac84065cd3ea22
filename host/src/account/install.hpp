// The account feature: the hosted account's session and its sign-in in the system browser
// (the sign-in listener), the hosted API's client, the team's calls and the owner PIN's
// hand-over. It fills the core's OnlineAccount for the other online features, serves the
// worker's "staff.startFacts" from the session, and tells the main page "account-changed"
// with the account's snapshot (never a token).
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::account {

void install(HostSetup& setup);

}  // namespace vorn::host::account
