// Page jobs: each call of print_html, print_to_pdf or capture_png lays its page out in a
// hidden print view of its own, labelled "print-job-N" (N from one counter of the run,
// starting at 1; a failed job still uses its number up), runs the command's work on that view
// and ends the job: the view is destroyed and its page dropped on every path, success,
// failure or time-out. One deadline bounds the page load and the work together.
//
// A managed state of the printing feature. Jobs start from any thread; the view's work and
// the endings run on the GTK main thread; the job's `finish` is called exactly once, on the
// main thread (or at once, on the caller's thread, when there are no windows).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "printing/print_pages.hpp"

namespace vorn::platform {
class Desktop;
class PageOutput;
}  // namespace vorn::platform

namespace vorn::host::printing {

inline constexpr std::chrono::milliseconds kPageJobDeadline{30'000};

class PageJobs {
 public:
  // failure empty: success, with the work's bytes.
  using Finish = std::function<void(std::string failure, std::string bytes)>;
  using Done = std::function<void(std::string failure, std::string bytes)>;
  // Runs on the main thread once the view has loaded its page; calls done once.
  using Work = std::function<void(platform::PageOutput& output, const std::string& label, Done done)>;

  explicit PageJobs(PrintPages& pages) : pages_(pages) {}

  // Set once the desktop exists; never set without windows (every job then fails at once
  // with "print.failed").
  void attach(platform::Desktop* desktop, std::shared_ptr<platform::PageOutput> output);
  // Tests shorten the deadline.
  void setDeadline(std::chrono::milliseconds deadline) { deadline_ = deadline; }

  void run(std::shared_ptr<const std::string> html, int width, int height, Work work, Finish finish);

 private:
  PrintPages& pages_;
  std::atomic<std::uint64_t> next_{1};
  std::chrono::milliseconds deadline_ = kPageJobDeadline;
  std::mutex lock_;
  platform::Desktop* desktop_ = nullptr;
  std::shared_ptr<platform::PageOutput> output_;
};

}  // namespace vorn::host::printing
