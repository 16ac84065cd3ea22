/*
 * Holds pages in a map by label behind one mutex and builds the reply for a print view's request.
 * servePrintPage treats an empty path as "/", and gives the default reply for another path, an
 * empty label or a label with no page.
 */
#include "printing/print_pages.hpp"

namespace vorn::host {

void PrintPages::store(const std::string& label, std::shared_ptr<const std::string> html) {
  std::lock_guard g(lock_);
  // A second store under a label replaces its page, while a reader that already has the old
  // pointer keeps that text.
  pages_[label] = std::move(html);
}

std::shared_ptr<const std::string> PrintPages::find(const std::string& label) const {
  std::lock_guard g(lock_);
  auto it = pages_.find(label);
  return it == pages_.end() ? nullptr : it->second;
}

void PrintPages::drop(const std::string& label) {
  std::lock_guard g(lock_);
  pages_.erase(label);
}

std::size_t PrintPages::size() const {
  std::lock_guard g(lock_);
  return pages_.size();
}

PageReply servePrintPage(const PrintPages& pages, const std::string& label, std::string path) {
  if (path.empty()) path = "/";
  if (path != "/" || label.empty()) return {};
  std::shared_ptr<const std::string> html = pages.find(label);
  if (!html) return {};
  return PageReply{
      200,
      {{"Content-Type", "text/html; charset=utf-8"},
       {"Content-Security-Policy",
        "default-src 'none'; img-src data: blob:; style-src 'unsafe-inline'; font-src data:"},
       {"Cache-Control", "no-store"}},
      *html};
}

}  // namespace vorn::host
