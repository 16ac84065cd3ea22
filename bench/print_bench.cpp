// Printing figures (not a test): command to last byte at a loopback receipt printer through a
// cupsd of its own, beside the same bytes written to that printer over a plain socket (the raw
// reference), for a 4 KB receipt and an 8 MB body; and print_to_pdf and capture_png of an A4
// bill in a hidden print view (needs a display: run under xvfb-run). Prints one line per
// figure: the median and the slowest of the runs.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/chosen_paths.hpp"
#include "core/states.hpp"
#include "platform/desktop.hpp"
#include "platform/page_output.hpp"
#include "print_servers.hpp"
#include "printing/commands.generated.hpp"
#include "printing/page_jobs.hpp"
#include "store_test_support.hpp"

using namespace vorn::host;
using namespace vorn::host::testing;
using Clock = std::chrono::steady_clock;

namespace {

// Two stages share one set of managed states. The first sends noise bodies to one loopback
// recorder by two routes, through a CUPS queue and over a plain socket, and takes each time from
// the moment before sending to the moment the recorder saw the last byte. One running document
// number covers both routes, so they must strictly take turns. The second stage opens a hidden
// desktop, attaches it to the page jobs and pumps the GLib loop until each page command answers.
// Without a display it ends there with success, the socket figures already printed.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy of the runs. With an even count the median is the upper of the two middle
// values: 20 runs give index 10, the eleventh smallest. The list must not be empty.
void report(const char* what, std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  std::printf("%-44s median %8.1f ms   slowest %8.1f ms   (%zu runs)\n", what, runs[runs.size() / 2], runs.back(),
              runs.size());
}

// The fixed seed gives the same bytes in every run of the bench, so figures of different runs
// compare the same body.
std::string noise(std::size_t n) {
  std::mt19937 gen(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

void plainSocket(int port, const std::string& bytes) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  // A single write may take only part of a large body, so the loop goes on from the first unsent
  // byte.
  for (std::size_t at = 0; at < bytes.size();) {
    ssize_t n = ::write(s, bytes.data() + at, bytes.size() - at);
    if (n <= 0) std::abort();
    at += static_cast<std::size_t>(n);
  }
  ::close(s);
}

// Each iteration blocks until some event arrives; the 5 ms timer supplies one, so the condition
// and the 60 second deadline are still checked when nothing else happens.
bool pumpUntil(const std::function<bool()>& done) {
  auto deadline = Clock::now() + std::chrono::seconds(60);
  guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && Clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  // Asks once more, so a condition met in the very last iteration still counts as success.
  return done();
}

}  // namespace

int main() {
  ReceiptRecorder printer;
  CupsServer cups;
  if (!cups.started()) {
    std::fprintf(stderr, "cupsd did not start\n");
    return 1;
  }
  ::setenv("CUPS_SERVER", cups.socket().c_str(), 1);
  // Passing null makes libcups go back to its default server, which it takes from the CUPS_SERVER
  // just set; the jobs then go to this bench's own cupsd.
  cupsSetServer(nullptr);
  cups.addRawQueue("Bench", printer.port());

  ManagedStates states;
  // PageJobs is built on these pages, so they have to be managed first.
  PrintPages& pages = states.manage<PrintPages>();
  printing::PageJobs& jobs = states.manage<printing::PageJobs>(pages);
  states.manage<ChosenPaths>();
  HostContext host;
  host.states = &states;

  // Number of the last document expected at the recorder, counted from 1. The 20 receipt rounds
  // use 1 to 40, so the first 8 MB body is document 41.
  std::size_t documents = 0;
  for (std::size_t size : {std::size_t{4096}, std::size_t{8'388'608}}) {
    const std::string body = noise(size);
    const int runs = size > 100'000 ? 5 : 20;
    std::vector<double> viaCups, plain;
    for (int i = 0; i < runs; ++i) {
      auto start = Clock::now();
      Call c;
      c.raw = true;
      c.body = body;
      c.headers = {{"x-printer", "Bench"}};
      auto r = std::make_shared<Recorder>();
      printing::printRawPrinterCommand(std::move(c), r, host);
      if (!r->failure.empty() || !printer.document(++documents)) {
        std::fprintf(stderr, "print failed: %s\n", r->failure.c_str());
        return 1;
      }
      // Ends at the recorder's time of the last byte, not at the command's return, which may come
      // before the printer has everything.
      viaCups.push_back(ms(printer.lastByteAt(documents) - start));

      start = Clock::now();
      plainSocket(printer.port(), body);
      if (!printer.document(++documents)) return 1;
      plain.push_back(ms(printer.lastByteAt(documents) - start));
    }
    const std::string label = size > 100'000 ? "8 MB body" : "4 KB receipt";
    report(("print_raw_printer, " + label + ", to last byte").c_str(), viaCups);
    report(("plain socket, " + label + ", to last byte").c_str(), plain);
  }

  auto desktop = vorn::platform::Desktop::create("/tmp/vorn-print-bench-state.json", [](const std::string&) { return false; });
  if (!desktop) {
    std::fprintf(stderr, "no display: the page figures need xvfb-run\n");
    return 0;
  }
  jobs.attach(desktop.get(), vorn::platform::makePageOutput(*desktop));
  // The hidden view loads its page from the same PrintPages that the commands use, through this
  // scheme.
  desktop->registerScheme("vorn-print", [&pages](const std::string& label, const std::string& path) {
    PageReply r = servePrintPage(pages, label, path);
    return vorn::platform::SchemeResponse{r.status, std::move(r.headers), std::move(r.body)};
  });
  std::string bill =
      "<!doctype html><html><head><style>body{font:10pt sans-serif;margin:24pt}td{padding:2pt 6pt}</style></head>"
      "<body><h1>Invoice INV/2024 #15</h1><p>Corner Shop, 12 Main Street</p><table>";
  // 40 rows of 800.00 make the 32,000.00 printed as the total.
  for (int i = 0; i < 40; ++i)
    bill += "<tr><td>" + std::to_string(i + 1) + "</td><td>Item number " + std::to_string(i) +
            "</td><td>2</td><td>400.00</td><td>800.00</td></tr>";
  bill += "</table><p>Total 32,000.00</p></body></html>";

  struct Page {
    const char* name;
    CommandFn fn;
    Headers headers;
  };
  const Page outputs[] = {{"print_to_pdf, A4 bill", &printing::printToPdfCommand, {{"x-paper", "A4"}}},
                          {"capture_png, A4 bill (595 pt)", &printing::capturePngCommand, {{"x-width-pt", "595"}}}};
  for (const auto& [name, fn, headers] : outputs) {
    std::vector<double> runs;
    for (int i = 0; i < 8; ++i) {
      Call c;
      c.raw = true;
      c.body = bill;
      c.headers = headers;
      auto r = std::make_shared<Recorder>();
      auto start = Clock::now();
      fn(std::move(c), r, host);
      // The answer comes through the main loop, so the loop has to run here; a timeout and a
      // reported failure both end the bench.
      if (!pumpUntil([&] { return r->answers > 0; }) || !r->failure.empty()) {
        std::fprintf(stderr, "%s failed: %s\n", name, r->failure.c_str());
        return 1;
      }
      runs.push_back(ms(Clock::now() - start));
    }
    report(name, runs);
  }
  return 0;
}
