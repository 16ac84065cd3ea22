// Barcode labels to page HTML (a plain program, not a test): a queue of 1,000 labels (40
// products of 25 copies, with EAN-13 and Code 128 codes) expanded into label contents and
// written as the page HTML of an A4 3 x 7 sheet and of a 50 x 30 mm roll. Prints one line
// per case: the median wall time of the runs (after one uncounted run), the CPU time of the
// same span, the pages and the HTML's size.
//
//   labels_bench [labels] [runs]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "areas/labels/services.hpp"

using namespace vorn;
using Clock = std::chrono::steady_clock;

namespace {

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

nlohmann::json queueOf(int labels) {
  nlohmann::json queue = nlohmann::json::array();
  const int products = 40;
  for (int p = 0; p < products; ++p) {
    const int copies = labels / products + (p < labels % products ? 1 : 0);
    if (copies == 0) continue;
    // Even products carry an in-store EAN-13, odd ones a product code drawn as Code 128.
    std::string twelve = "2" + std::to_string(10000000000LL + p * 7919LL);
    int sum = 0;
    for (std::size_t i = 0; i < 12; ++i) sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
    const std::string ean = twelve + static_cast<char>('0' + (10 - sum % 10) % 10);
    queue.push_back({{"row",
                      {{"id", "p" + std::to_string(p)},
                       {"name", "Product number " + std::to_string(p) + " with a longer name & more"},
                       {"code", "SKU-" + std::to_string(1000 + p)},
                       {"barcode", p % 2 == 0 ? ean : ""},
                       {"rate", 125000 + p * 100},
                       {"variant", "Black / M"},
                       {"trackSerials", false}}},
                     {"copies", copies}});
  }
  return queue;
}

}  // namespace

int main(int argc, char** argv) {
  const int labels = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 15;
  const nlohmann::json queue = queueOf(labels);
  const areas::labels::JobFacts facts{"Corner Shop", "15-12-2026"};
  for (const char* preset : {"s3x7", "r50x30"}) {
    const nlohmann::json design =
        areas::labels::readLabelSettings(nlohmann::json{{"design", {{"preset", preset}, {"showShop", true}, {"showCode", true}}}}.dump())["design"];
    const areas::labels::Geometry geometry = areas::labels::geometryOf(design);
    std::vector<double> wall, cpu;
    std::size_t size = 0;
    int pages = 0;
    for (int r = 0; r <= runs; ++r) {
      const double c0 = cpuMs();
      const auto t0 = Clock::now();
      const auto expanded = areas::labels::expandQueue(queue, nlohmann::json::object(), design, facts);
      const std::string html = areas::labels::pageHtml(geometry, design, expanded.labels, 5);
      const double w = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      const double c = cpuMs() - c0;
      size = html.size();
      pages = areas::labels::pagingOf(geometry, static_cast<std::int64_t>(expanded.labels.size()), 5).pages;
      if (r == 0) continue;
      wall.push_back(w);
      cpu.push_back(c);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%d labels, %-6s to page HTML: median %.2f ms wall, %.2f ms CPU, %d pages, %zu bytes (aim: under 1000 ms)\n",
                labels, preset, wall[wall.size() / 2], cpu[cpu.size() / 2], pages, size);
  }
  return 0;
}
