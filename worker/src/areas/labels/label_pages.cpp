#include <ctime>

#include "areas/labels/label_engine.hpp"
#include "areas/labels/operations.generated.hpp"
#include "areas/settings/services.hpp"
#include "data/display_format.hpp"

namespace vorn::areas::labels {

using nlohmann::json;

namespace {

std::string localDate(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char iso[16];
  std::strftime(iso, sizeof iso, "%Y-%m-%d", &local);
  return iso;
}

}  // namespace

// The label pages of a queue: the page HTML, the page size in millimetres for the printer,
// the page and label counts, the notes under the queue and the warnings of the first label.
// `first` keeps only the first label (the test label).
json labelPages(Ctx& ctx, const Args& args) {
  const json design = readLabelSettings(json{{"design", args.value("design", json::object())}}.dump())["design"];
  const Geometry geometry = geometryOf(design);
  const json org = settings::organizationView(ctx.db(), ctx.orgId());
  const JobFacts facts{org.value("name", ""), data::formatDateText(localDate(ctx.now()))};
  Expanded expanded = expandQueue(args.value("queue", json::array()), args.value("checks", json::object()), design, facts);
  if (args.value("first", false)) expanded.labels.resize(1);
  const json start = args.value("start", json(1));
  const std::int64_t startAt = start.is_number_integer() ? start.get<std::int64_t>() : 1;
  const auto count = static_cast<std::int64_t>(expanded.labels.size());
  const Paging paging = pagingOf(geometry, count, startAt);
  const PageSize page = pageSizeOf(geometry);
  return {{"html", pageHtml(geometry, design, expanded.labels, startAt)},
          {"pageMm", {{"width", page.width}, {"height", page.height}}},
          {"pages", paging.pages},
          {"labels", count},
          {"fill", fillCopies(geometry, count, startAt)},
          {"size", sizeName(design)},
          {"problems", std::move(expanded.problems)},
          {"warnings", layoutLabel(geometry, design, expanded.labels.front()).warnings}};
}

}  // namespace vorn::areas::labels
