// The page being printed and the "vorn-print" URI scheme that serves it to its own hidden
// print window ("print-job-N"), at the root only. Printing itself (print_html, print_to_pdf...)
// is not built yet; until it is, no page is ever set and the scheme answers every request
// with the empty 404 every refusal gets. Called on the GTK main thread (windows) or a server
// thread (the server's /vorn-print route).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/page_route.hpp"

namespace vorn::host {

// A managed state of the printing feature: at most one page waiting to be printed, its
// hidden window's label and its HTML. Guarded by its lock.
struct PrintPages {
  struct Page {
    std::string label;
    std::shared_ptr<const std::string> html;
  };
  std::mutex lock;
  std::optional<Page> page;
};

PageReply servePrintPage(PrintPages& pages, const std::string& label, std::string path);

}  // namespace vorn::host
