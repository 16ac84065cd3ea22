/*
 * Builds the printable pages for a queue sent by the labels page. The typed arguments are turned
 * back into JSON, expandQueue makes one content per label from them, and pageHtml draws the
 * result. The same geometry, count and start go to the paging, the fill count and the HTML, so the
 * numbers returned agree with the pages drawn.
 */
#include <ctime>
#include <map>

#include "areas/labels/label_engine.hpp"
#include "areas/labels/operations.generated.hpp"
#include "areas/settings/services.hpp"
#include "data/display_format.hpp"

namespace vorn::areas::labels {

using nlohmann::json;

namespace {

// The day in the time zone of the machine, so a label printed just after midnight carries the
// local date, not the UTC one.
std::string localDate(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char iso[16];
  std::strftime(iso, sizeof iso, "%Y-%m-%d", &local);
  return iso;
}

// An absent value becomes an explicit null, so its key is still present; expandQueue reads a null
// text as empty.
template <class T>
json orNull(const std::optional<T>& value) {
  return value ? json(*value) : json();
}

// The label engine reads its queue and checks as JSON, as the page sends them.
json rowJson(const LabelRow& r) {
  return {{"id", r.id},
          {"name", r.name},
          {"code", orNull(r.code)},
          {"barcode", orNull(r.barcode)},
          {"rate", r.rate},
          {"onHand", orNull(r.onHand)},
          {"variant", r.variant},
          {"trackSerials", r.trackSerials},
          {"category", orNull(r.category)},
          {"createdAt", r.createdAt},
          {"updatedAt", r.updatedAt},
          {"warrantyValue", r.warrantyValue},
          {"warrantyUnit", r.warrantyUnit}};
}

// Optional parts are left out rather than set to null. Without a "warranty" object, expandQueue
// falls back to the warranty of the row.
json queueJson(const std::vector<QueueItem>& queue) {
  json out = json::array();
  for (const QueueItem& item : queue) {
    json one = {{"row", rowJson(item.row)}, {"copies", item.copies}};
    if (item.warranty) one["warranty"] = {{"value", item.warranty->value}, {"unit", item.warranty->unit}};
    if (item.only) one["only"] = {{"serials", item.only->serials}, {"unnamed", item.only->unnamed}};
    if (item.purchase) one["purchase"] = *item.purchase;
    out.push_back(std::move(one));
  }
  return out;
}

// Serial findings are keyed by product id, the way expandQueue looks them up; absent checks become
// empty containers.
json checksJson(const LabelPagesArgsChecks& checks) {
  json units = json::object();
  for (const auto& [id, u] : checks.units.value_or(std::map<std::string, LabelUnitsFound>()))
    units[id] = {{"serials", u.serials}, {"unnamed", u.unnamed}, {"taken", u.taken}};
  return {{"units", std::move(units)}, {"codeTaken", checks.codeTaken.value_or(std::vector<std::string>())}};
}

}  // namespace

// The label pages of a queue: the page HTML, the page size in millimetres for the printer,
// the page and label counts, the notes under the queue and the warnings of the first label.
// `first` keeps only the first label (the test label).
json labelPages(Ctx& ctx, const LabelPagesArgs& args) {
  // The design goes through the same reader as the stored settings, wrapped under "design" as
  // text, so the engine works on what that reader returns.
  const json design = readLabelSettings(json{{"design", args.design}}.dump())["design"];
  const Geometry geometry = geometryOf(design);
  const json org = settings::organizationView(ctx.db(), ctx.orgId());
  const JobFacts facts{org.value("name", ""), data::formatDateText(localDate(ctx.now()))};
  Expanded expanded = expandQueue(queueJson(args.queue.value_or(std::vector<QueueItem>())),
                                  args.checks ? checksJson(*args.checks) : json::object(), design, facts);
  // Safe on size because expandQueue throws when it has no label, which front() below also needs.
  // The limit and the problems still cover the whole queue, even for a test label.
  if (args.first) expanded.labels.resize(1);
  const std::int64_t startAt = args.start;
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
