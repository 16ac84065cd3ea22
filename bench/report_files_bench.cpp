// The files of one large report document (a plain program, not a test): the HTML page, the
// XLSX workbook and the CSV file of a 100,000-row, 8-column document, each built in memory
// and written to a file, beside the same cell texts joined into one plain buffer and written
// the same way (the raw reference). Prints one line per file: the median wall time of the
// runs (after one uncounted run), the CPU time of the same span, the size and the ratio to
// the raw write.
//
//   report_files_bench [rows] [runs] [folder]
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "areas/reports/services.hpp"
#include "data/report_sheet.hpp"

using namespace vorn;
using Clock = std::chrono::steady_clock;

namespace {

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void writeFile(const std::filesystem::path& path, const void* data, std::size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

// A sales register: text, dates, codes, quantities with units, amounts with groups and
// negatives, percents; a group row every 20 rows and a total row.
data::ReportDoc makeDoc(std::size_t rows) {
  data::ReportDoc doc;
  doc.title = "Sales Register";
  doc.subtitle = "Showing For 01-01-2021 To 31-12-2025";
  const char* labels[] = {"Date", "Number",    "Client Name", "Item",
                          "Qty",  "Rate (Rs)", "Amount (Rs)", "Margin"};
  const char* aligns[] = {"left", "left", "left", "left", "right", "right", "right", "right"};
  for (int c = 0; c < 8; ++c)
    doc.columns.push_back({"c" + std::to_string(c), labels[c], aligns[c], "", ""});
  doc.rows.reserve(rows + 1);
  for (std::size_t r = 0; r < rows; ++r) {
    data::ReportRow row;
    row.kind = r % 20 == 0 ? "group" : "child";
    const long amount = static_cast<long>((r * 7919) % 9999999) - (r % 13 == 0 ? 5000000 : 0);
    const long whole = std::labs(amount) / 100;
    std::string grouped = std::to_string(whole);
    for (int at = static_cast<int>(grouped.size()) - 3; at > 0; at -= 3)
      grouped.insert(static_cast<std::size_t>(at), ",");
    char cents[4];
    std::snprintf(cents, sizeof cents, "%02ld", std::labs(amount) % 100);
    char date[16];
    std::snprintf(date, sizeof date, "%02zu-%02zu-%04zu", r % 28 + 1, r % 12 + 1, 2021 + r % 5);
    row.cells = {date,
                 "INV-" + std::to_string(100000 + r),
                 "Client " + std::to_string(r % 5000) + " & Sons",
                 "Product <" + std::to_string(r % 100000) + ">",
                 std::to_string(r % 50 + 1) + ".50 pcs",
                 std::to_string(r % 900 + 100) + ".00",
                 (amount < 0 ? "(-) " : "") + grouped + "." + cents,
                 std::to_string(r % 100) + ".25%"};
    doc.rows.push_back(std::move(row));
  }
  doc.rows.push_back({"total", {"Total", "", "", "", "", "", "123,456,789.00", ""}, {}, nullptr});
  return doc;
}

// The least work that writes the same texts: one buffer of the exact size.
std::string rawText(const data::ReportDoc& doc) {
  std::size_t size = 0;
  for (const data::ReportRow& row : doc.rows)
    for (const std::string& cell : row.cells) size += cell.size() + 1;
  std::string out;
  out.reserve(size);
  for (const data::ReportRow& row : doc.rows) {
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      if (c > 0) out.push_back(',');
      out += row.cells[c];
    }
    out.push_back('\n');
  }
  return out;
}

struct Figure {
  double wallMs;
  double cpuMs;
  std::size_t bytes;
};

Figure measure(int runs, const std::function<std::size_t()>& build) {
  std::vector<double> walls;
  std::vector<double> cpus;
  // One run first, not counted: the allocator and the page cache settle on it.
  std::size_t bytes = build();
  for (int i = 0; i < runs; ++i) {
    const double cpu = cpuMs();
    const auto start = Clock::now();
    bytes = build();
    walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    cpus.push_back(cpuMs() - cpu);
  }
  std::sort(walls.begin(), walls.end());
  std::sort(cpus.begin(), cpus.end());
  return {walls[walls.size() / 2], cpus[cpus.size() / 2], bytes};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::stoul(argv[1]) : 100000;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
  const std::filesystem::path folder = argc > 3 ? argv[3] : std::filesystem::temp_directory_path();
  const data::ReportDoc doc = makeDoc(rows);
  const areas::reports::BrandBlock brand{
      "Corner Shop", {"1 Main Street", "0771234567"}, "", "#3989c6"};

  const Figure raw = measure(runs, [&] {
    const std::string text = rawText(doc);
    writeFile(folder / "report_bench_raw.txt", text.data(), text.size());
    return text.size();
  });
  const Figure html = measure(runs, [&] {
    const std::string text = areas::reports::reportHtml(doc, brand);
    writeFile(folder / "report_bench.html", text.data(), text.size());
    return text.size();
  });
  const Figure xlsx = measure(runs, [&] {
    const std::vector<std::uint8_t> bytes =
        data::reportWorkbook(doc, areas::reports::brandLines(brand));
    writeFile(folder / "report_bench.xlsx", bytes.data(), bytes.size());
    return bytes.size();
  });
  const Figure csv = measure(runs, [&] {
    const std::string text = data::reportCsv(doc);
    writeFile(folder / "report_bench.csv", text.data(), text.size());
    return text.size();
  });

  std::printf("%zu rows x 8 columns, median of %d runs\n", rows, runs);
  auto line = [&raw](const char* name, const Figure& f) {
    std::printf("%-5s %9.1f ms wall %9.1f ms cpu %11zu bytes  %5.2fx raw\n", name, f.wallMs,
                f.cpuMs, f.bytes, f.wallMs / raw.wallMs);
  };
  line("raw", raw);
  line("html", html);
  line("xlsx", xlsx);
  line("csv", csv);
  for (const char* name :
       {"report_bench_raw.txt", "report_bench.html", "report_bench.xlsx", "report_bench.csv"}) {
    std::filesystem::remove(folder / name);
  }
  return 0;
}
