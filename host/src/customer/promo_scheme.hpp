// The "promo" URI scheme: promo pictures from the "promo" folder of the per-application
// folder, for the main and customer windows (the customer display shows them), typed from
// their bytes. One response per request; every refusal is a 404 with no headers and an
// empty body. Stateless; called on the GTK main thread (windows) or a server thread (the
// server's /promo/ route).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/page_route.hpp"

namespace vorn::host {

// promoFolder: the "promo" folder of the per-application folder, or none when that folder
// cannot be resolved. path: the request path without its query.
PageReply servePromo(const std::optional<std::filesystem::path>& promoFolder,
                     const std::string& label, std::string path);

}  // namespace vorn::host
