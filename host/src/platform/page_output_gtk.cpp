// Page output on WebKitGTK 4.1: print operations without a dialog and full-document
// snapshots. Runs on the GTK main thread only.
#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop.hpp"
#include "page_output.hpp"

namespace vorn::platform {
namespace {

constexpr double kPointsPerInch = 72;

// The state of one print operation until it reports.
struct Printing {
  PageOutput::Done done;
  std::filesystem::path pdf;  // set for PDF output: the private temporary file
  // Holds the temporary file and is removed together with it; empty for printer output.
  std::filesystem::path folder;
  // Written by onPrintFailed and read by onPrintFinished; empty means no failure so far.
  std::string failure;
  bool reported = false;
};

// The caller owns the returned setup. All four margins are equal, so turning the page does not
// change them.
GtkPageSetup* pageSetupFor(const SheetSetup& sheet) {
  // The sheet goes to the printer upright; the orientation turns the page on it.
  double width = sheet.widthIn * kPointsPerInch, height = sheet.heightIn * kPointsPerInch;
  // A landscape sheet of 11 by 8.5 inches is 792 by 612 points and becomes paper of 612 by 792,
  // which the landscape orientation then turns back.
  if (sheet.landscape) std::swap(width, height);
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper = gtk_paper_size_new_custom("vorn-page", "VORN POS page", width, height, GTK_UNIT_POINTS);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(setup, sheet.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                        : GTK_PAGE_ORIENTATION_PORTRAIT);
  const double margin = sheet.marginIn * kPointsPerInch;
  gtk_page_setup_set_top_margin(setup, margin, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup, margin, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(setup, margin, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup, margin, GTK_UNIT_POINTS);
  return setup;
}

// Reads the file before deleting its folder. Removal errors are ignored, and a missing file gives
// empty bytes, which the caller's check for the PDF marker turns into a failure.
std::string readAndRemove(const Printing& p) {
  std::ifstream in(p.pdf, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::error_code ec;
  std::filesystem::remove_all(p.folder, ec);
  return bytes.str();
}

// Only records the reason; the state must stay alive for the "finished" handler that follows.
void onPrintFailed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* p = static_cast<Printing*>(data);
  p->failure = g_error_matches(error, WEBKIT_PRINT_ERROR, WEBKIT_PRINT_ERROR_PRINTER_NOT_FOUND)
                   ? "print.no_printer"
                   : "print.failed";
}

// "finished" follows "failed" too; it is the one place that reports.
void onPrintFinished(WebKitPrintOperation* op, gpointer data) {
  auto* p = static_cast<Printing*>(data);
  // Both handlers were connected with this same data pointer, so one call drops both before the
  // state is deleted.
  g_signal_handlers_disconnect_by_data(op, data);
  std::string bytes;
  if (!p->pdf.empty()) {
    if (p->failure.empty()) bytes = readAndRemove(*p);
    else {
      std::error_code ec;
      std::filesystem::remove_all(p->folder, ec);
    }
    // A print without a reported error still fails unless the bytes begin with the PDF marker.
    // Searching backwards from position 0 tests the start alone.
    if (p->failure.empty() && bytes.rfind("%PDF-", 0) != 0) p->failure = "print.failed";
  }
  // The callback and failure are moved out and everything is freed first, so done runs with no
  // print state left behind and may start another print.
  auto done = std::move(p->done);
  std::string failure = std::move(p->failure);
  delete p;
  g_object_unref(op);
  done(std::move(failure), std::move(bytes));
}

// Takes over the caller's reference to settings, and hands p to the signal handlers, which free it
// in onPrintFinished. The caller must not touch either afterwards.
void runPrint(WebKitWebView* view, const SheetSetup& sheet, GtkPrintSettings* settings, Printing* p) {
  WebKitPrintOperation* op = webkit_print_operation_new(view);
  GtkPageSetup* setup = pageSetupFor(sheet);
  gtk_print_settings_set_orientation(settings, sheet.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                               : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_print_settings_set_scale(settings, 100);
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
  webkit_print_operation_set_print_settings(op, settings);
  webkit_print_operation_set_page_setup(op, setup);
  // The operation keeps its own references to the setup and settings, so the local ones can go.
  g_object_unref(setup);
  g_object_unref(settings);
  g_signal_connect(op, "failed", G_CALLBACK(onPrintFailed), p);
  g_signal_connect(op, "finished", G_CALLBACK(onPrintFinished), p);
  // The operation is not released here: its reference is kept until onPrintFinished drops it,
  // because printing can go on after this function returns.
  webkit_print_operation_print(op);
}

struct Snapshot {
  PageOutput::Done done;
  int maxHeight;
};

// Cairo delivers the PNG in pieces; closure is the string that collects them in order.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void onSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
  // Owns the state from here on, so each early return below frees it after reporting.
  std::unique_ptr<Snapshot> s(static_cast<Snapshot*>(data));
  GError* error = nullptr;
  cairo_surface_t* shot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!shot) {
    if (error) g_error_free(error);
    return s->done("print.failed", {});
  }
  // The document's full height, cut off at the cap.
  const int width = cairo_image_surface_get_width(shot);
  // With a cap of 2000, a 3000 pixel high document yields 2000 rows and a 900 pixel one keeps 900.
  // A cap of zero or less ends in the failure below.
  const int height = std::min(cairo_image_surface_get_height(shot), s->maxHeight);
  std::string png;
  if (width < 1 || height < 1) {
    cairo_surface_destroy(shot);
    return s->done("print.failed", {});
  }
  // The smaller surface does the cropping: the picture is painted at its origin, and rows beyond
  // the height fall outside.
  cairo_surface_t* cut = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(cut);
  cairo_set_source_surface(cr, shot, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // A cut surface that could not be created also shows up in this status, so creation needs no
  // check of its own.
  cairo_status_t status = cairo_surface_write_to_png_stream(cut, appendPng, &png);
  cairo_surface_destroy(cut);
  cairo_surface_destroy(shot);
  if (status != CAIRO_STATUS_SUCCESS) return s->done("print.failed", {});
  s->done("", std::move(png));
}

// Each method allocates the state of its job and passes it on inside withNative. When the window
// is found, the GTK callback frees that state; when it is not, the method itself frees it and
// reports the failure.
class GtkPageOutput final : public PageOutput {
 public:
  explicit GtkPageOutput(Desktop& desktop) : desktop_(desktop) {}

  void print(const std::string& label, const SheetSetup& sheet, const std::string& printer, int copies,
             Done done) override {
    // The empty pdf path marks a printer job, so onPrintFinished skips the file handling.
    auto* p = new Printing{std::move(done), {}, {}, {}, false};
    bool found = desktop_.withNative(label, [&](GtkWindow*, WebKitWebView* view) {
      GtkPrintSettings* settings = gtk_print_settings_new();
      gtk_print_settings_set_printer(settings, printer.c_str());
      gtk_print_settings_set_n_copies(settings, copies);
      runPrint(view, sheet, settings, p);
    });
    // p is used here only when runPrint was not reached; otherwise it may already have been
    // deleted.
    if (!found) fail(p);
  }

  void pdf(const std::string& label, const SheetSetup& sheet, Done done) override {
    auto* p = new Printing{std::move(done), {}, {}, {}, false};
    // A private folder (mode 0700) of its own for the one file.
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-pdf-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards pattern names the real folder. On
    // failure there is no folder to remove.
    if (!::mkdtemp(pattern.data())) return fail(p);
    p->folder = pattern;
    p->pdf = p->folder / "page.pdf";
    bool found = desktop_.withNative(label, [&](GtkWindow*, WebKitWebView* view) {
      GtkPrintSettings* settings = gtk_print_settings_new();
      // GTK's own file printer: no spooler, no dialog.
      gtk_print_settings_set_printer(settings, "Print to File");
      gchar* uri = g_filename_to_uri(p->pdf.c_str(), nullptr, nullptr);
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
      g_free(uri);
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      runPrint(view, sheet, settings, p);
    });
    // No print was started, so onPrintFinished will not run and the folder has to be removed here.
    if (!found) {
      std::error_code ec;
      std::filesystem::remove_all(p->folder, ec);
      fail(p);
    }
  }

  void png(const std::string& label, int maxHeight, Done done) override {
    auto* s = new Snapshot{std::move(done), maxHeight};
    bool found = desktop_.withNative(label, [&](GtkWindow*, WebKitWebView* view) {
      webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                   nullptr, onSnapshot, s);
    });
    if (!found) {
      auto answer = std::move(s->done);
      delete s;
      answer("print.failed", {});
    }
  }

 private:
  // Ends a job that never reached runPrint. It leaves the folder alone, so pdf() removes that
  // beforehand.
  static void fail(Printing* p) {
    auto done = std::move(p->done);
    delete p;
    done("print.failed", {});
  }

  // Held by reference, so the desktop must outlive this object.
  Desktop& desktop_;
};

}  // namespace

std::shared_ptr<PageOutput> makePageOutput(Desktop& desktop) { return std::make_shared<GtkPageOutput>(desktop); }

}  // namespace vorn::platform
