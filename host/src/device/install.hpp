// The device facts feature: the PC's name and the time since the machine started, answered
// by the bridge on the calling thread (device_name, boot_elapsed_ms). No state.
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::device {

void install(HostSetup& setup);

}  // namespace vorn::host::device
