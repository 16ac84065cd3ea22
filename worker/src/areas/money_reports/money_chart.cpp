// moneyChart: the chart models of the money reports: donuts of expenses by category and of
// money by payment mode, bars of the cash flow, the taxes and the periodic profit.
#include <algorithm>

#include "areas/money_reports/operations.generated.hpp"
#include "areas/money_reports/report_rows.hpp"
#include "data/collation.hpp"

namespace vorn::areas::money_reports {

using data::Money;
using nlohmann::json;

namespace {

// Bars of more points than these are not drawn: a table reads better.
constexpr std::size_t kMostMonthlyBars = 36;
// Used for every unit but months. The limit is inclusive, so a full month of 31 days is still
// drawn.
constexpr std::size_t kMostOtherBars = 31;
// Beyond this many points the labels are turned, as they would no longer fit side by side.
constexpr std::size_t kMostUnrotatedBars = 12;

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Converts to floating point for drawing only: 12345 becomes 123.45. Sums are made in minor units
// before this call, so rounding errors don't build up.
double major(Money minor) { return static_cast<double>(minor) / 100.0; }

// Needs an ISO date with a month from 01 to 12, since the month indexes the name table directly.
std::string monthDay(const std::string& iso) {
  return std::string(kMonths[std::stoi(iso.substr(5, 2)) - 1]) + " " + iso.substr(8, 2);
}

// "Q1 26", "Mar 26", "Mar 02-Mar 08", "Mar 02".
std::string pointLabel(const std::string& key, Unit unit) {
  switch (unit) {
    // A quarter key such as 2026-Q1 is split into "Q1" and "26".
    case Unit::Quarter: return key.substr(5) + " " + key.substr(2, 2);
    case Unit::Month: return std::string(kMonths[std::stoi(key.substr(5, 2)) - 1]) + " " + key.substr(2, 2);
    case Unit::Week: {
      // A week key doesn't show its dates, so they are worked out before the label can be written.
      const data::DateSpan span = data::periodWindow(key, data::PeriodUnit::Week);
      return monthDay(span.from) + "-" + monthDay(span.to);
    }
    case Unit::Day: return monthDay(key);
  }
  // Every unit returns above; this covers a value outside the enum and gives the function a return
  // on every path.
  return key;
}

std::string link(const char* route, const data::DateSpan& span) {
  return std::string(route) + "?from=" + span.from + "&to=" + span.to;
}

json donut(const std::string& title, const std::vector<std::pair<std::string, Money>>& slices) {
  // Gives JSON null when no slice is above zero, which includes an empty list. One positive slice
  // is enough to draw, and zero slices are then kept along with it.
  if (std::none_of(slices.begin(), slices.end(), [](const auto& s) { return s.second > 0; })) return nullptr;
  // Points and series are left empty so that a donut has the same keys as a bar chart.
  json out = {{"kind", "donut"}, {"title", title}, {"points", json::array()}, {"series", json::array()},
              {"slices", json::array()}, {"rotated", false}};
  std::string labels;
  for (const auto& [label, amount] : slices) {
    out["slices"].push_back({{"label", label}, {"value", major(amount)}});
    labels += (labels.empty() ? "" : ", ") + label;
  }
  out["summary"] = title + ": " + labels;
  return out;
}

// Labels, points and the values inside each series belong together by position, so a period must
// add one entry to each of them.
struct Bars {
  std::string title;
  std::vector<std::string> labels;
  std::vector<json> points;
  std::vector<json> series;
  std::optional<json> line;
  bool rotated = false;
};

// Needs at least one label, because the summary reads the first and the last; callers return null
// for an empty period list before coming here. The summary reads like "Money in and out by month:
// Jan 26 - Mar 26". The line key is left out when there is no line.
json barsJson(const Bars& bars) {
  json out = {{"kind", "bars"}, {"title", bars.title}, {"points", bars.points}, {"series", bars.series},
              {"slices", json::array()}, {"rotated", bars.rotated}};
  if (bars.line) out["line"] = *bars.line;
  out["summary"] = bars.title + ": " + bars.labels.front() + " - " + bars.labels.back();
  return out;
}

bool tooManyBars(std::size_t points, Unit unit) {
  return points > (unit == Unit::Month ? kMostMonthlyBars : kMostOtherBars);
}

// Only months can stay upright, and only up to 12 of them. Five days are turned as well, because
// day and week labels are longer.
bool rotatedBars(std::size_t points, Unit unit) {
  return !(unit == Unit::Month && points <= kMostUnrotatedBars);
}

// groupingOf takes a whole query, so the grouping is wrapped in one whose other fields keep their
// defaults.
Unit unitOf(const std::optional<std::string>& by, const std::vector<std::string_view>& allowed, Unit fallback) {
  MoneyQuery query;
  query.groupBy = by;
  return groupingOf(query, allowed, fallback);
}

// Serves both tax charts. With summary set, the limit on the number of bars doesn't apply and the
// labels turn by count alone.
json taxBars(data::OperationContext& ctx, const ReportRange& range, Unit unit, bool summary) {
  const TaxFigures figures = taxFigures(ctx, range, unit);
  if (figures.periods.empty()) return nullptr;
  if (!summary && tooManyBars(figures.periods.size(), unit)) return nullptr;
  Bars bars;
  bars.title = std::string("Tax by ") + std::string(unitName(unit));
  json output = json::array();
  json input = json::array();
  for (const TaxPeriod& p : figures.periods) {
    // The span is computed with the range at hand, and the same span goes into both links, so
    // sales and purchases open for the same dates.
    const data::DateSpan span = periodSpanOf(p.key, unit, range);
    bars.labels.push_back(pointLabel(p.key, unit));
    bars.points.push_back({{"label", bars.labels.back()}, {"hrefSales", link("/invoices", span)},
                           {"hrefPurchase", link("/purchases", span)}});
    output.push_back(major(p.output));
    input.push_back(major(p.input));
  }
  bars.series = {{{"label", "Output tax"}, {"tone", "in"}, {"values", output}},
                 {{"label", "Input tax"}, {"tone", "out"}, {"values", input}}};
  // Four quarters in the summary stay upright; rotatedBars would turn them, since it spares only
  // months.
  bars.rotated = summary ? bars.points.size() > kMostUnrotatedBars : rotatedBars(bars.points.size(), unit);
  return barsJson(bars);
}

}  // namespace

// Returns JSON null when there is nothing to draw or, for some kinds, too much. A kind that
// matches none of the tests ends in the periodic profit chart, so a new kind needs its branch
// before that point.
json moneyChartModel(data::OperationContext& ctx, const std::string& kind, const ReportRange& range,
                     const ReportFilter& filter, const std::optional<std::string>& by,
                     const std::optional<std::string>& method) {
  if (kind == "expense") {
    // Keyed by id, so two categories with the same name remain separate slices.
    std::map<std::string, std::pair<std::string, Money>> categories;
    for (const data::Row& r : ctx.db().all(
             "SELECT el.category_id, coalesce(ec.name, ''), sum(el.amount) FROM expense e "
             "JOIN expense_line el ON el.expense_id = e.id LEFT JOIN expense_category ec ON ec.id = "
             "el.category_id WHERE e.org_id = ?1 AND e.expense_date BETWEEN ?2 AND ?3 AND (?4 IS NULL "
             "OR el.category_id = ?4) GROUP BY el.category_id",
             ctx.orgId(), lowBound(range), highBound(range), filter.expenseCategoryId)) {
      // The name is empty when the category row is missing or unnamed, because the query joins it
      // loosely.
      std::string name = r.get<std::string>(1);
      categories[r.get<std::string>(0)] = {name.empty() ? "Uncategorised" : name, r.get<std::int64_t>(2)};
    }
    // The map is ordered by id, so the names are copied to a list that can be sorted for display.
    std::vector<std::pair<std::string, std::string>> order;
    for (const auto& [id, c] : categories) order.emplace_back(id, c.first);
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return nameBefore(a.second, a.first, b.second, b.first); });
    std::vector<std::pair<std::string, Money>> slices;
    for (const auto& [id, name] : order) slices.push_back(categories[id]);
    return donut("Expenses by category", slices);
  }
  if (kind == "paymentMode") {
    const std::vector<MethodTotals> methods = methodTotals(ctx, range, filter);
    std::vector<std::pair<std::string, Money>> received;
    std::vector<std::pair<std::string, Money>> paid;
    for (const MethodTotals& m : methods) {
      received.emplace_back(m.name, m.received);
      paid.emplace_back(m.name, m.paid);
    }
    // Money paid is shown only when no mode has received any. If neither has an amount above zero,
    // the result is null.
    json model = donut("Money received by payment mode", received);
    return model.is_null() ? donut("Money paid by payment mode", paid) : model;
  }
  if (kind == "cashFlow") {
    const CashFlow flow = cashFlow(ctx, range);
    if (flow.months.empty()) return nullptr;
    Bars bars;
    bars.title = "Money in and out by month";
    json in = json::array(), out = json::array(), closing = json::array();
    for (const CashMonth& m : flow.months) {
      bars.labels.push_back(pointLabel(m.key, Unit::Month));
      bars.points.push_back({{"label", bars.labels.back()}});
      // Money from partners and recovered advances are folded into the one "in" bar, and their
      // counterparts into the "out" bar below. They add nothing when cashFlow skipped those
      // queries.
      in.push_back(major(m.moneyIn + m.fromPartners + m.advancesBack));
      out.push_back(major(m.moneyOut + m.expenses + m.toPartners + m.salaryAdvances + m.commissionPaid));
      closing.push_back(major(m.closing));
    }
    bars.series = {{{"label", "Money in"}, {"tone", "in"}, {"values", in}},
                   {{"label", "Money out"}, {"tone", "out"}, {"values", out}}};
    // The balance is a level and not a movement, so it is drawn as a line over the bars.
    bars.line = json{{"label", "Closing balance"}, {"values", closing}};
    bars.rotated = bars.points.size() > kMostUnrotatedBars;
    return barsJson(bars);
  }
  if (kind == "tax") return taxBars(ctx, range, unitOf(by, {"month", "week", "day"}, Unit::Month), false);
  if (kind == "taxSummary") return taxBars(ctx, range, unitOf(by, {"month", "quarter"}, Unit::Month), true);
  // periodic
  const Unit unit = unitOf(by, {"month", "week", "day"}, Unit::Month);
  // Only the method "stock" selects that calculation. A missing method, or one with another name,
  // uses the other.
  const std::vector<ProfitPeriod> periods = profitPeriods(ctx, range, unit, method && *method == "stock");
  // An empty list has to be caught here, as barsJson reads the first label.
  if (periods.empty() || tooManyBars(periods.size(), unit)) return nullptr;
  Bars bars;
  bars.title = std::string("Sale and profit by ") + std::string(unitName(unit));
  json sale = json::array(), profit = json::array();
  for (const ProfitPeriod& p : periods) {
    bars.labels.push_back(pointLabel(p.key, unit));
    bars.points.push_back({{"label", bars.labels.back()}, {"hrefSales", link("/invoices", periodSpanOf(p.key, unit, range))}});
    sale.push_back(major(p.sale));
    // Profit is computed in minor units first and converted once.
    profit.push_back(major(p.profit()));
  }
  bars.series = {{{"label", "Sale"}, {"tone", "in"}, {"values", sale}},
                 {{"label", "Profit"}, {"tone", "net"}, {"values", profit}}};
  bars.rotated = rotatedBars(bars.points.size(), unit);
  return barsJson(bars);
}

// Without a filter every field stays unset, and the expense query then takes all categories.
json moneyChart(Ctx& ctx, const MoneyChartArgs& args) {
  ReportFilter filter;
  if (args.filter) {
    const auto& f = *args.filter;
    // The values are matched to the filter's fields by position, so their order here must follow
    // the order in ReportFilter.
    filter = {f.partyId, f.partyCategoryId, f.productId, f.productCategoryId, f.methodId, f.staffId,
              f.expenseCategoryId};
  }
  return moneyChartModel(ctx, args.kind, checkedRange(args.range.from, args.range.to), filter, args.by,
                         args.method);
}

}  // namespace vorn::areas::money_reports
