// The pages' storage: the per-PC preferences the pages keep in local storage, kept by the host
// in "local-storage.json" of the per-application folder (see PageStorage), and served to the
// main and customer windows at GET /host/storage (every key) and POST /host/storage
// ({"set": {key: text}, "remove": [key]}). Installs the PageStorage state and its two routes.
// install() runs once, at start, on the main thread; what it registers lives as long as the
// setup (the whole run).
#pragma once

namespace vorn::host {
class HostSetup;
}

namespace vorn::host::page_storage {

void install(HostSetup& setup);

}  // namespace vorn::host::page_storage
