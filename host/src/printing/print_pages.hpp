// The pages being printed and the "vorn-print" URI scheme that serves each of them to its own
// hidden print view ("print-job-N"), at the root only. Every page job stores its page under
// its view's label before the view opens and drops it when the job ends, whatever the
// outcome; jobs that overlap each keep their own page. Called on the GTK main thread (the
// views' scheme requests), a server thread (the server's /vorn-print route) and the jobs'
// threads.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/page_route.hpp"

namespace vorn::host {

// A managed state of the printing feature: the pages waiting in their print views, by the
// views' labels. The lock is held for one store, look-up or drop only, never while a page is
// sent.
class PrintPages {
 public:
  void store(const std::string& label, std::shared_ptr<const std::string> html);
  // The page stored under exactly this label, or null.
  std::shared_ptr<const std::string> find(const std::string& label) const;
  void drop(const std::string& label);
  std::size_t size() const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> pages_;
};

PageReply servePrintPage(const PrintPages& pages, const std::string& label, std::string path);

}  // namespace vorn::host
