// buildExport: the filtered build list as one report document, titled after the tab in use
// with the chosen sale and warranty states beneath, written as HTML, XLSX and CSV. It reads
// the list in pages of 500, as every export of a paged list does.
#include "areas/builds/operations.generated.hpp"
#include "areas/reports/services.hpp"

namespace vorn::areas::builds {

using nlohmann::json;

namespace {

constexpr std::int64_t kExportPage = 500;

// Whatever is not one of the three named statuses reads as Cancelled, so a new status needs its
// own branch here.
std::string statusLabel(const std::string& status) {
  if (status == "draft") return "Draft";
  if (status == "estimated") return "Estimate made";
  if (status == "sold") return "Sold";
  return "Cancelled";
}

std::string warrantyText(const json& warranty) {
  const std::int64_t value = warranty["value"].get<std::int64_t>();
  std::string unit = warranty["unit"].get<std::string>();
  // Units are expected in the plural, and a value of 1 drops the last letter: 1 and "months" give
  // "1 month", while 12 gives "12 months". The unit must not be empty.
  if (value == 1) unit.pop_back();
  return std::to_string(value) + " " + unit;
}

// Follows the status filter alone; the sale and warranty filters show up in the subtitle.
std::string exportTitle(const BuildFilters& filters) {
  if (filters.status == "draft") return "Draft PC Builds";
  if (filters.status == "void") return "Cancelled PC Builds";
  return "PC Builds";
}

// Collects one phrase per filter in use and joins them with commas, for example "Sold, Warranty
// active". No filters give an empty subtitle.
std::string exportSubtitle(const BuildFilters& filters) {
  std::vector<std::string> parts;
  if (filters.sale == "sold") parts.push_back("Sold");
  else if (filters.sale == "estimated") parts.push_back("Estimate made");
  else if (filters.sale == "draft") parts.push_back("Not sold yet");
  if (filters.warranty == "active") parts.push_back("Warranty active");
  else if (filters.warranty == "expired") parts.push_back("Warranty expired");
  else if (filters.warranty == "expiring") {
    parts.push_back("Warranty expiring within " + std::to_string(filters.expiringDays) + " days");
  }
  // One date is enough for the range to show; the open side is written as "…".
  if (filters.from || filters.to) {
    parts.push_back((filters.from ? reports::reportDate(*filters.from) : std::string("…")) + " to " +
                    (filters.to ? reports::reportDate(*filters.to) : std::string("…")));
  }
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

}  // namespace

// Sets the title, subtitle and columns, then calls buildPage repeatedly with the same filters,
// turning each row into text cells while counting builds and adding up prices. The footer is
// written after the last page because it needs both sums.
json buildExport(Ctx& ctx, const BuildExportArgs& args) {
  const BuildFilters filters = args.filters.value_or(BuildFilters{});
  data::ReportDoc doc;
  doc.title = exportTitle(filters);
  doc.subtitle = exportSubtitle(filters);
  doc.columns = {{"number", "Number"},        {"name", "Name"},           {"customer", "Customer"},
                 {"status", "Status"},        {"builtOn", "Build Date"},  {"parts", "Parts", "right"},
                 {"price", "Price", "right"}, {"warranty", "Warranty"}};
  BuildPageArgs page;
  page.filters = args.filters;
  page.limit = kExportPage;
  data::Money total = 0;
  std::int64_t count = 0;
  // Each page starts after the cursor of the last row before it: 1200 builds come as 500, 500 and
  // 200. The loop also ends on an empty page, which has no last row to take a cursor from.
  for (;;) {
    const json answer = buildPage(ctx, page);
    for (const json& row : answer["rows"]) {
      data::ReportRow out;
      out.kind = "row";
      // Cells have no keys, so their order must match doc.columns above; a new column needs its
      // cell at the same place.
      out.cells = {row["number"].get<std::string>(),
                   row["name"].get<std::string>(),
                   row["partyName"].is_string() ? row["partyName"].get<std::string>() : "",
                   statusLabel(row["status"].get<std::string>()),
                   reports::reportDate(row["builtOn"].get<std::string>()),
                   std::to_string(row["partCount"].get<std::int64_t>()),
                   reports::reportMoney(row["price"].get<data::Money>()),
                   warrantyText(row["warranty"])};
      doc.rows.push_back(std::move(out));
      // Adds the stored amounts, not the formatted cells, so formatting cannot affect the total.
      total += row["price"].get<data::Money>();
      ++count;
    }
    if (!answer["more"].get<bool>() || answer["rows"].empty()) break;
    page.after = answer["rows"].back()["cursor"];
  }
  doc.footer = {"Builds: " + std::to_string(count), "Total: " + reports::reportMoney(total, true)};
  return reports::reportBundle(ctx, doc);
}

}  // namespace vorn::areas::builds
