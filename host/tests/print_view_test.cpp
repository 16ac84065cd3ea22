// The page commands with real hidden print views (WebKitGTK under Xvfb): PDF and PNG output,
// jobs that overlap, a job that runs out of time, and a page printed on a real spooler queue
// whose printer records what it gets. The test drives the GTK main loop on its own thread.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>

#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "platform/desktop.hpp"
#include "platform/page_output.hpp"
#include "print_servers.hpp"
#include "printing/commands.generated.hpp"
#include "printing/page_jobs.hpp"
#include "store_test_support.hpp"

namespace vorn::host {
namespace {

using namespace testing;
using namespace printing;
using namespace std::chrono_literals;

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

// The width and height a PNG's header gives.
std::pair<int, int> pngSize(const std::string& png) {
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  return {static_cast<int>(be(16)), static_cast<int>(be(20))};
}

// Every page's size in points ("/MediaBox [x0 y0 x1 y1]"), in the order they appear.
std::vector<std::pair<double, double>> pdfPages(const std::string& pdf) {
  std::vector<std::pair<double, double>> out;
  for (std::size_t at = pdf.find("/MediaBox"); at != std::string::npos; at = pdf.find("/MediaBox", at + 1)) {
    std::size_t open = pdf.find('[', at);
    if (open == std::string::npos) break;
    const char* p = pdf.c_str() + open + 1;
    char* end = nullptr;
    double v[4];
    for (double& x : v) {
      x = std::strtod(p, &end);
      p = end;
    }
    out.emplace_back(v[2] - v[0], v[3] - v[1]);
  }
  return out;
}

const char* kBill =
    "<!doctype html><html><head><style>@page{size:595pt 842pt;margin:0}body{margin:0;font:12pt sans-serif}"
    "</style></head><body><h1>INV/2024 #15</h1><table><tr><td>Tea</td><td>2</td><td>400.00</td></tr></table>"
    "</body></html>";

class PrintViews : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop = platform::Desktop::create(tmp.path() / "state.json", [](const std::string&) { return false; });
    ASSERT_TRUE(desktop) << "no display (run under xvfb-run)";
    pages = &states.manage<PrintPages>();
    jobs = &states.manage<PageJobs>(*pages);
    chosen = &states.manage<ChosenPaths>();
    jobs->attach(desktop.get(), platform::makePageOutput(*desktop));
    desktop->registerScheme("vorn-print", [this](const std::string& label, const std::string& path) {
      PageReply r = servePrintPage(*pages, label, path);
      return platform::SchemeResponse{r.status, std::move(r.headers), std::move(r.body)};
    });
    host.states = &states;
  }

  std::shared_ptr<Recorder> start(CommandFn fn, std::string body, Headers headers) {
    Call c;
    c.raw = true;
    c.body = std::move(body);
    c.headers = std::move(headers);
    auto r = std::make_shared<Recorder>();
    fn(std::move(c), r, host);
    return r;
  }
  std::shared_ptr<Recorder> run(CommandFn fn, std::string body, Headers headers) {
    auto r = start(fn, std::move(body), std::move(headers));
    EXPECT_TRUE(pumpUntil([&] { return r->answers > 0; }));
    EXPECT_EQ(r->answers, 1);
    return r;
  }
  // No view and no page outlive their job.
  void expectNothingLeft() {
    EXPECT_TRUE(pumpUntil([&] { return !desktop->exists("print-job-1") && !desktop->exists("print-job-2"); }, 5s));
    EXPECT_EQ(pages->size(), 0u);
  }

  TempDir tmp;
  std::unique_ptr<platform::Desktop> desktop;
  ManagedStates states;
  PrintPages* pages = nullptr;
  PageJobs* jobs = nullptr;
  ChosenPaths* chosen = nullptr;
  HostContext host;
};

TEST_F(PrintViews, PdfOfABillIsOnePageOfThePaper) {
  auto r = run(printToPdfCommand, kBill, {{"x-paper", "A4"}});
  ASSERT_EQ(r->failure, "");
  EXPECT_EQ(r->data.rfind("%PDF-", 0), 0u);
  auto sheets = pdfPages(r->data);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_NEAR(sheets[0].first, 595, 1);
  EXPECT_NEAR(sheets[0].second, 842, 1);

  // A page in millimetres: 80 x 120 mm.
  auto label = run(printToPdfCommand, "<p>label</p>", {{"x-page-mm", "80x120"}});
  ASSERT_EQ(label->failure, "");
  sheets = pdfPages(label->data);
  ASSERT_FALSE(sheets.empty());
  EXPECT_NEAR(sheets[0].first, 80 / 25.4 * 72, 1);
  EXPECT_NEAR(sheets[0].second, 120 / 25.4 * 72, 1);
  expectNothingLeft();
}

TEST_F(PrintViews, PdfToAChosenPathWritesItAndAnswersThePath) {
  const fs::path target = tmp.path() / "INV-2024-15.pdf";
  chosen->rememberFile(target.string());
  auto r = run(printToPdfCommand, kBill, {{"x-paper", "A4"}, {"x-path", target.string()}});
  ASSERT_EQ(r->failure, "");
  EXPECT_EQ(r->data, target.string());
  EXPECT_EQ(slurp(target).rfind("%PDF-", 0), 0u);
}

TEST_F(PrintViews, PngIsAsWideAsThePointsAndCutOffAt16000Pixels) {
  auto r = run(capturePngCommand, kBill, {{"x-width-pt", "595"}});
  ASSERT_EQ(r->failure, "");
  auto [width, height] = pngSize(r->data);
  EXPECT_EQ(width, 794);
  EXPECT_GE(height, 1);

  auto tall = run(capturePngCommand, "<body style=\"margin:0\"><div style=\"height:20000px\">x</div></body>",
                  {{"x-width-pt", "595"}});
  ASSERT_EQ(tall->failure, "");
  EXPECT_EQ(pngSize(tall->data), (std::pair<int, int>{794, 16000}));
  expectNothingLeft();
}

// Two jobs at once each lay out their own page: the second no longer replaces the first.
TEST_F(PrintViews, OverlappingJobsEachGetTheirOwnPage) {
  auto first = start(capturePngCommand, "<body style=\"margin:0\"><div style=\"height:1200px\">a</div></body>",
                     {{"x-width-pt", "300"}});
  auto second = start(capturePngCommand, "<body style=\"margin:0\"><div style=\"height:2400px\">b</div></body>",
                      {{"x-width-pt", "150"}});
  ASSERT_TRUE(pumpUntil([&] { return first->answers && second->answers; }));
  ASSERT_EQ(first->failure, "");
  ASSERT_EQ(second->failure, "");
  EXPECT_EQ(pngSize(first->data), (std::pair<int, int>{400, 1200}));
  EXPECT_EQ(pngSize(second->data), (std::pair<int, int>{200, 2400}));
  expectNothingLeft();
}

// A job whose work never ends runs out of time: its view is destroyed and its page dropped,
// and the next job takes the next number.
TEST_F(PrintViews, AJobThatDoesNotFinishTimesOutAndLeavesNothing) {
  // Long enough for the page to load, so that it is the work that keeps the job waiting.
  jobs->setDeadline(8s);
  std::vector<std::string> labels;
  std::optional<std::string> outcome;
  jobs->run(std::make_shared<const std::string>("<p>stuck</p>"), 100, 100,
            [&](platform::PageOutput&, const std::string& label, PageJobs::Done) { labels.push_back(label); },
            [&](std::string failure, std::string) { outcome = failure; });
  ASSERT_TRUE(pumpUntil([&] { return !labels.empty(); }));
  EXPECT_TRUE(desktop->exists("print-job-1"));
  EXPECT_TRUE(pages->find("print-job-1"));
  ASSERT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, "print.timeout");
  expectNothingLeft();
  EXPECT_EQ(labels, std::vector<std::string>{"print-job-1"});

  jobs->setDeadline(30s);
  auto next = run(capturePngCommand, "<p>next</p>", {{"x-width-pt", "72"}});
  EXPECT_EQ(next->failure, "");
  EXPECT_FALSE(desktop->exists("print-job-2") && pages->find("print-job-2"));
}

// A page printed on a spooler queue reaches the printer as one document of the page's size.
TEST_F(PrintViews, APagePrintedOnAQueueReachesThePrinterAsOneDocument) {
  ReceiptRecorder printer;
  CupsServer cups;
  ASSERT_TRUE(cups.started());
  ::setenv("CUPS_SERVER", cups.socket().c_str(), 1);
  cupsSetServer(nullptr);
  ASSERT_TRUE(cups.addRawQueue("Office", printer.port()));

  auto unknown = run(printHtmlCommand, kBill, {{"x-printer", "office"}, {"x-copies", "1"}, {"x-paper", "A4"}});
  EXPECT_EQ(unknown->failure, "print.no_printer");

  auto r = run(printHtmlCommand, kBill, {{"x-printer", "Office"}, {"x-copies", "1"}, {"x-paper", "A5"}});
  ASSERT_EQ(r->failure, "");
  auto document = printer.document(1, std::chrono::seconds(60));
  ASSERT_TRUE(document);
  auto sheets = pdfPages(*document);
  ASSERT_FALSE(sheets.empty()) << document->substr(0, 200);
  EXPECT_NEAR(sheets[0].first, 420, 1);
  EXPECT_NEAR(sheets[0].second, 595, 1);
  EXPECT_EQ(printer.count(), 1u);
  expectNothingLeft();
}

}  // namespace
}  // namespace vorn::host
