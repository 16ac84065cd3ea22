// What the money reports share inside their area: the query read from an operation's
// arguments, the range's bounds in SQL, periods (keys, windows, labels and headings), the
// cells and rows of a report document, and the shop facts that switch columns on (partner
// stock, partners, payroll). Runs on the data worker thread.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/money_reports/services.hpp"
#include "areas/reports/services.hpp"
#include "data/time_range.hpp"

namespace vorn::areas::money_reports {

// The query of an operation whose arguments carry the report's argument object.
template <class Args>
MoneyQuery queryOf(const Args& args) {
  MoneyQuery query;
  query.range = checkedRange(args.range.from, args.range.to);
  if (args.filter) {
    const auto& f = *args.filter;
    query.filter = {f.partyId, f.partyCategoryId, f.productId, f.productCategoryId,
                    f.methodId, f.staffId, f.expenseCategoryId};
  }
  if (args.value) {
    query.groupBy = args.value->groupBy;
    query.shownBy = args.value->shownBy;
    query.metrics = args.value->metrics;
  }
  if (args.extra) query.extra = *args.extra;
  return query;
}

// The range's ends for SQL comparisons of "YYYY-MM-DD" texts: an open end reaches past
// every date a shop holds.
std::string lowBound(const ReportRange& range);
std::string highBound(const ReportRange& range);

// A text value of `extra`, empty when absent.
std::string extraOf(const MoneyQuery& query, const std::string& key);

enum class Unit { Day, Week, Month, Quarter };

// The grouping of a report: `extra.by` when it is one of `allowed`, else the dialog's
// groupBy when it is, else `fallback`. Names "day", "week", "month", "quarter".
Unit groupingOf(const MoneyQuery& query, const std::vector<std::string_view>& allowed,
                Unit fallback);
std::string_view unitName(Unit unit);
// "2026-03" for a month, the Monday's date for a week, the date for a day, "2026-Q1".
std::string periodKeyOf(std::string_view date, Unit unit);
// The period's first and last day, clipped to the range.
data::DateSpan periodSpanOf(const std::string& key, Unit unit, const ReportRange& range);
// "Mar 2026", "02 Mar - 08 Mar 2026", the display date, or "Q1 2026".
std::string periodLabelOf(const std::string& key, Unit unit);
// "Daily", "Weekly", "Monthly" or "Quarter": the heading of a report's period column.
std::string periodHeading(Unit unit);

// A fixed label with "{cur}" as the currency label: "Expenses ({cur})".
std::string curLabel(std::string text);

// Cells.
std::string moneyCell(data::Money amount, bool withCurrency = false);
// "---" for 0, else the amount.
std::string moneyOrDashes(data::Money amount, bool withCurrency = false);

data::ReportColumn column(std::string key, std::string label, std::string align = "left",
                          std::string group = {});
data::ReportRow reportRow(std::string kind, std::vector<std::string> cells);
// The standard start of a dated report: title, range subtitle, orientation.
data::ReportDoc newDoc(std::string title, const ReportRange& range, bool landscape);

// Names compared as the worker compares them (compareNames), then by the tie-breaker.
bool nameBefore(const std::string& a, const std::string& aTie, const std::string& b,
                const std::string& bTie);

// The collation key of a name (data::nameSortKey).
std::string sortKeyOf(const std::string& name);

// Sorts by name as nameBefore does, with each name's collation key made once: a report of
// every product sorts a hundred thousand names.
template <class T, class Name, class Tie>
void sortByName(std::vector<T>& items, Name name, Tie tie) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(sortKeyOf(name(items[i])), i);
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return tie(items[a.second]) < tie(items[b.second]);
  });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& key : keys) sorted.push_back(std::move(items[key.second]));
  items = std::move(sorted);
}

// Whether any unit of the shop's stock was ever held for a partner (a live owner move).
bool hasPartnerStock(data::OperationContext& ctx);
// Whether the shop has partners at all.
bool hasPartners(data::OperationContext& ctx);
// Whether the shop has any pay item or pay run.
bool hasPayroll(data::OperationContext& ctx);

}  // namespace vorn::areas::money_reports
