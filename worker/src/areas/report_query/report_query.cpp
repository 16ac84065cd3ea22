// The report-query wrapper: reads the call, has the report's area build its document and,
// when asked and the range has a previous window, runs the report's comparison items over
// both windows.
#include "areas/report_frame/services.hpp"
#include "areas/report_query/operations.generated.hpp"
#include "areas/sales_reports/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::report_query {

using nlohmann::json;
using report_frame::ReportCall;

namespace {

// Turns the typed arguments back into the JSON shape that readReportCall checks. An open range end
// becomes null, a missing filter, value or extra becomes an empty object, and a missing windowKind
// is left out.
json callJson(const ReportQueryArgs& args) {
  json out = {{"id", args.id}, {"compare", args.compare}};
  out["range"] = {{"from", args.range.from ? json(*args.range.from) : json()},
                  {"to", args.range.to ? json(*args.range.to) : json()}};
  json filter = json::object();
  if (args.filter) {
    // A part that was not given gets no key at all, since readReportCall refuses a filter part
    // that the report does not offer.
    const auto put = [&](const char* key, const std::optional<std::string>& value) {
      if (value) filter[key] = *value;
    };
    put("partyId", args.filter->partyId);
    put("partyCategoryId", args.filter->partyCategoryId);
    put("productId", args.filter->productId);
    put("productCategoryId", args.filter->productCategoryId);
    put("methodId", args.filter->methodId);
    put("staffId", args.filter->staffId);
    put("expenseCategoryId", args.filter->expenseCategoryId);
  }
  out["filter"] = filter;
  out["value"] = args.value ? json(*args.value) : json::object();
  out["extra"] = args.extra ? json(*args.extra) : json::object();
  if (args.windowKind) out["windowKind"] = *args.windowKind;
  return out;
}

// Every report area in turn; "report.unknown" when none builds the id.
data::ReportDoc buildReport(data::OperationContext& ctx, const ReportCall& call) {
  // An empty optional means that the id is not one of this area's reports, so control falls
  // through to the error. The document is moved out of the optional to spare a copy of its rows.
  if (auto doc = sales_reports::salesReport(ctx, call)) return std::move(*doc);
  throw data::DomainError("report.unknown", "No report " + std::to_string(call.id));
}

// An empty list tells reportQuery that there is nothing to compare.
std::vector<report_frame::CompareItem> compareItems(data::OperationContext& ctx, const ReportCall& call) {
  return sales_reports::salesCompareItems(ctx, call);
}

}  // namespace

json reportQuery(Ctx& ctx, const ReportQueryArgs& args) {
  // The call is read first, so a bad date or filter throws before any report is built.
  const ReportCall call = report_frame::readReportCall(ctx, callJson(args));
  const data::ReportDoc doc = buildReport(ctx, call);
  // The comparison stays null unless it was asked for, the report has items and the range has a
  // previous window; each early return below leaves this answer as it is.
  json answer = {{"doc", report_frame::reportDocJson(doc)}, {"compare", nullptr}};
  if (!call.compare) return answer;
  const std::vector<report_frame::CompareItem> now = compareItems(ctx, call);
  // Checked before the previous window is worked out, so a report without comparison items costs
  // one call and not two.
  if (now.empty()) return answer;
  const auto window = report_frame::previousWindowOf(call);
  // A range with an open end has no previous window, and the document is then answered without a
  // comparison.
  if (!window) return answer;
  // The second run uses a copy of the call that differs in its range, so the same filters and
  // values apply to both sets of figures.
  const std::vector<report_frame::CompareItem> before = compareItems(ctx, call.over(window->from, window->to));
  answer["compare"] = {{"now", report_frame::compareItemsJson(now)},
                       {"before", report_frame::compareItemsJson(before)},
                       {"period", window->label}};
  return answer;
}

json reportSpec(Ctx& ctx, const ReportSpecArgs& args) {
  const int id = static_cast<int>(args.id);
  // Unlike reportQuery, this reads no range or filter: the id alone picks the dialog, and an id
  // without one is an error.
  if (auto spec = sales_reports::salesReportSpec(ctx, id)) return report_frame::specJson(*spec);
  throw data::DomainError("report.unknown", "No Filter dialog for report " + std::to_string(id));
}

}  // namespace vorn::areas::report_query
