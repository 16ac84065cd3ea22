#include "printing/print_pages.hpp"

namespace vorn::host {

PageReply servePrintPage(PrintPages& pages, const std::string& label, std::string path) {
  if (path.empty()) path = "/";
  if (path != "/") return {};
  std::shared_ptr<const std::string> html;
  {
    std::lock_guard g(pages.lock);
    if (!pages.page || pages.page->label != label) return {};
    html = pages.page->html;
  }
  return PageReply{
      200,
      {{"Content-Type", "text/html; charset=utf-8"},
       {"Content-Security-Policy",
        "default-src 'none'; img-src data: blob:; style-src 'unsafe-inline'; font-src data:"},
       {"Cache-Control", "no-store"}},
      html ? *html : std::string()};
}

}  // namespace vorn::host
