// PageOutput: what a hidden print view does with the page it has loaded: print it on a
// printer (WebKitGTK's print operation, to CUPS without a dialog), print it into PDF bytes
// (GTK's "Print to File" printer into a private temporary file, read back and removed), or
// take a PNG picture of the whole document. The Linux implementation is page_output_gtk.cpp.
//
// Made once by start-up for the desktop (none when running without windows). Every member
// must be called on the GTK main thread with the label of an open window; `done` is called
// exactly once, on the main thread, possibly before the member returns.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vorn::platform {

class Desktop;

// The sheet as the page is laid out (landscape: already wider than high), in inches.
struct SheetSetup {
  double widthIn = 0, heightIn = 0, marginIn = 0;
  bool landscape = false;
};

class PageOutput {
 public:
  // failure: empty on success, else a failure key ("print.failed", "print.no_printer",
  // "print.unsupported"); bytes: the PDF or PNG on success.
  using Done = std::function<void(std::string failure, std::string bytes)>;

  virtual ~PageOutput() = default;
  virtual void print(const std::string& label, const SheetSetup& sheet, const std::string& printer,
                     int copies, Done done) = 0;
  virtual void pdf(const std::string& label, const SheetSetup& sheet, Done done) = 0;
  // The whole document at the view's width, cut off below maxHeight pixels.
  virtual void png(const std::string& label, int maxHeight, Done done) = 0;
};

std::shared_ptr<PageOutput> makePageOutput(Desktop& desktop);

}  // namespace vorn::platform
