// The two internal URI schemes: "promo" serves promo pictures to the main and customer
// windows, "vorn-print" serves the page being printed to its own hidden print window.
// Both answer one response per request; every refusal is a 404 with no headers and an
// empty body. Called on the GTK main thread (windows) or a server thread (headless).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/states.hpp"

namespace vorn::host {

struct SchemeReply {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// promoFolder: the "promo" folder of the per-application folder, or none when that folder
// cannot be resolved. path: the request path without its query.
SchemeReply servePromo(const std::optional<std::filesystem::path>& promoFolder,
                       const std::string& label, std::string path);
SchemeReply servePrintPage(PrintPages& pages, const std::string& label, std::string path);

}  // namespace vorn::host
