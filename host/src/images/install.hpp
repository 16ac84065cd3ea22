// The picture store feature: the shop's picture files in "<app folder>/images". Installs its
// image_* bridge commands (images/commands.json) and the worker's pictures.* host paths; no
// state (each call opens the store of the app folder).
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::images {

void install(HostSetup& setup);

}  // namespace vorn::host::images
