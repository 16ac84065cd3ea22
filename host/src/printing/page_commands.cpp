// The page commands: print_html, print_to_pdf and capture_png. Each reads and checks all of its
// input first (its declared headers, then the body, then what the headers name in their order,
// then the printer or the target path), and only then opens its print view (page_jobs.hpp).
#include <algorithm>

#include "core/atomic_file.hpp"
#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "platform/page_output.hpp"
#include "printing/blocking_job.hpp"
#include "printing/commands.generated.hpp"
#include "printing/page_jobs.hpp"
#include "printing/page_setup.hpp"
#include "printing/spooler.hpp"

namespace vorn::host::printing {
namespace {

// The tallest picture capture_png answers; the rest of a longer page is cut off.
constexpr int kPictureMaxHeight = 16'000;
constexpr int kPictureViewHeight = 800;

platform::SheetSetup sheetOf(const PageSize& page) {
  return {page.widthIn, page.heightIn, page.marginIn, page.landscape};
}

std::shared_ptr<const std::string> pageOf(Call& call) {
  return std::make_shared<const std::string>(std::move(call.body));
}

}  // namespace

void printHtmlCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  std::string printer;
  int copies = 0;
  PageSize page;
  try {
    PrintHtmlHeaders headers = printHtmlHeaders(call);
    checkPageBody(call);
    printer = std::move(headers.printer);
    copies = copiesOf(headers.copies);
    page = pageSizeOf(headers.landscape, headers.pageMm, headers.paper);
  } catch (const CommandFailure& e) {
    return r->fail(e.what());
  }
  PageJobs* jobs = &host.states->state<PageJobs>();
  auto html = pageOf(call);
  runBlocking(host, r, [=](Responder& out) {
    PrinterList list = listPrinters();
    if (!list.failure.empty()) return out.fail(list.failure);
    bool known = std::any_of(list.printers.begin(), list.printers.end(),
                             [&](const PrinterInfo& p) { return p.name == printer; });
    if (!known) return out.fail("print.no_printer");
    jobs->run(
        html, page.viewWidth(), page.viewHeight(),
        [page, printer, copies](platform::PageOutput& output, const std::string& label, PageJobs::Done done) {
          output.print(label, sheetOf(page), printer, copies, std::move(done));
        },
        [r](std::string failure, std::string) {
          if (!failure.empty()) return r->fail(failure);
          r->json(nullptr);
        });
  });
}

void printToPdfCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  PageSize page;
  std::optional<std::string> path;
  ChosenPaths* chosen = &host.states->state<ChosenPaths>();
  try {
    PrintToPdfHeaders headers = printToPdfHeaders(call);
    checkPageBody(call);
    page = pageSizeOf(headers.landscape, headers.pageMm, headers.paper);
    path = std::move(headers.path);
    // Before any view opens: only a file the user chose in a dialog of this run.
    if (path)
      if (auto bad = chosen->checkWrite(*path)) throw CommandFailure(*bad);
  } catch (const CommandFailure& e) {
    return r->fail(e.what());
  }
  auto spawn = host.spawnBlocking;
  host.states->state<PageJobs>().run(
      pageOf(call), page.viewWidth(), page.viewHeight(),
      [page](platform::PageOutput& output, const std::string& label, PageJobs::Done done) {
        output.pdf(label, sheetOf(page), std::move(done));
      },
      [r, path, chosen, spawn](std::string failure, std::string pdf) {
        if (!failure.empty()) return r->fail(failure);
        if (!path) return r->bytes(std::move(pdf), "application/pdf");
        HostContext writer;
        writer.spawnBlocking = spawn;
        runBlocking(writer, r, [path = *path, chosen, pdf = std::move(pdf)](Responder& out) {
          auto slash = path.rfind('/');
          if (slash == std::string::npos || slash + 1 >= path.size()) return out.fail("file.bad_path");
          const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
          auto written = writeFileAtomic(folder, path.substr(slash + 1), pdf);
          if (!written.ok()) return out.fail(written.failure);
          // Saved for the user: the page may open or reveal it now.
          chosen->rememberFile(path);
          out.bytes(path, "text/plain; charset=utf-8");
        });
      });
}

void capturePngCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  double points = 0;
  try {
    const std::string width = capturePngHeaders(call).widthPt;
    checkPageBody(call);
    points = widthPointsOf(width);
  } catch (const CommandFailure& e) {
    return r->fail(e.what());
  }
  host.states->state<PageJobs>().run(
      pageOf(call), pictureViewWidth(points), kPictureViewHeight,
      [](platform::PageOutput& output, const std::string& label, PageJobs::Done done) {
        output.png(label, kPictureMaxHeight, std::move(done));
      },
      [r](std::string failure, std::string png) {
        if (!failure.empty()) return r->fail(failure);
        r->bytes(std::move(png), "image/png");
      });
}

}  // namespace vorn::host::printing
