// moneyCommission: the commissions of a range by agent or by period (5026), as the viewer
// may see them (a viewer without commission.viewAll sees only their own).
#include <algorithm>

#include "areas/money_reports/operations.generated.hpp"
#include "areas/money_reports/report_rows.hpp"
#include "areas/staff/services.hpp"

namespace vorn::areas::money_reports {

using data::Money;

// Builds the whole table from one list of entries. The bounds and agent go into a filter,
// commissionsForViewer returns the entries, and they are then grouped either by agent, with a
// child row for each document, or by period, with a child row for each agent. The total row is
// summed straight from the entries, so both groupings end on the same figures, and it is written
// even when there are no entries.
data::ReportDoc commissionReport(data::OperationContext& ctx, const MoneyQuery& query) {
  const Unit unit = groupingOf(query, {"month", "week", "day"}, Unit::Month);
  const bool byAgent = query.shownBy && *query.shownBy == "agent";
  bool gross = false;
  bool amount = false;
  for (const std::string& metric : query.metrics.value_or(std::vector<std::string>{})) {
    gross = gross || metric == "gross";
    amount = amount || metric == "amount";
  }
  // With neither known metric asked for, the commission column is shown, so the table has at least
  // one money column.
  if (!gross && !amount) amount = true;
  staff::CommissionFilter filter;
  filter.staffId = query.filter.staffId;
  // An empty bound is left unset in the filter instead of being passed as an empty date.
  if (!query.range.from.empty()) filter.from = query.range.from;
  if (!query.range.to.empty()) filter.to = query.range.to;
  const std::vector<staff::CommissionEntry> entries = staff::commissionsForViewer(ctx, filter);

  data::ReportDoc doc = newDoc("Commission Report", query.range, false);
  doc.columns = {column("agent", byAgent ? "Agent" : periodHeading(unit))};
  if (gross) doc.columns.push_back(column("gross", curLabel("Gross Amount ({cur})"), "right"));
  if (amount) doc.columns.push_back(column("amount", curLabel("Commission ({cur})"), "right"));
  // The same two flags choose the columns and the cells, in the same order, so a change to one
  // must be made in the other or amounts land under the wrong heading.
  const auto cells = [&](std::string first, Money base, Money commission, bool cur) {
    std::vector<std::string> out = {std::move(first)};
    if (gross) out.push_back(moneyOrDashes(base, cur));
    if (amount) out.push_back(moneyOrDashes(commission, cur));
    return out;
  };
  struct Sum {
    std::string id, name;
    Money base = 0, amount = 0;
    std::vector<const staff::CommissionEntry*> entries;
  };
  // Largest commission first; equal amounts fall back to name and id. Agents with 500, 200 and 500
  // come out as the two 500s by name, then the 200.
  const auto byAmount = [](const Sum& a, const Sum& b) {
    if (a.amount != b.amount) return a.amount > b.amount;
    return nameBefore(a.name, a.id, b.name, b.id);
  };
  Money base = 0;
  Money total = 0;
  for (const staff::CommissionEntry& e : entries) {
    base += e.base;
    total += e.amount;
  }
  if (byAgent) {
    // Keyed by staff id, so two agents of the same name keep separate sums.
    std::map<std::string, Sum> agents;
    for (const staff::CommissionEntry& e : entries) {
      Sum& s = agents[e.staffId];
      s.id = e.staffId;
      s.name = e.staffName;
      s.base += e.base;
      s.amount += e.amount;
      // Points into entries, which is const and outlives the groups, so no entry is copied.
      s.entries.push_back(&e);
    }
    std::vector<Sum> ordered;
    for (auto& [id, s] : agents) ordered.push_back(std::move(s));
    std::sort(ordered.begin(), ordered.end(), byAmount);
    for (const Sum& s : ordered) {
      doc.rows.push_back(reportRow("group", cells(s.name, s.base, s.amount, false)));
      for (const staff::CommissionEntry* e : s.entries) {
        data::ReportRow row = reportRow(
            "child", cells(e->number.value_or("") + " " + reports::reportDate(e->issueDate), e->base, e->amount, false));
        row.extra = {{"ref", e->documentId}};
        doc.rows.push_back(std::move(row));
      }
    }
  } else {
    std::map<std::string, std::map<std::string, Sum>> periods;
    for (const staff::CommissionEntry& e : entries) {
      // Agents are summed inside each period, so one agent with documents in three months appears
      // under three groups.
      Sum& s = periods[periodKeyOf(e.issueDate, unit)][e.staffId];
      s.id = e.staffId;
      s.name = e.staffName;
      s.base += e.base;
      s.amount += e.amount;
    }
    // The reverse walk relies on period keys sorting as text in date order.
    for (auto period = periods.rbegin(); period != periods.rend(); ++period) {  // latest first
      std::vector<Sum> agents;
      Money periodBase = 0;
      Money periodAmount = 0;
      for (auto& [id, s] : period->second) {
        periodBase += s.base;
        periodAmount += s.amount;
        agents.push_back(s);
      }
      std::sort(agents.begin(), agents.end(), byAmount);
      doc.rows.push_back(reportRow("group", cells(periodLabelOf(period->first, unit), periodBase, periodAmount, false)));
      for (const Sum& s : agents) doc.rows.push_back(reportRow("child", cells(s.name, s.base, s.amount, false)));
    }
  }
  doc.rows.push_back(reportRow("total", cells("Total", base, total, true)));
  return doc;
}

nlohmann::json moneyCommission(Ctx& ctx, const MoneyCommissionArgs& args) {
  return reportDocJson(commissionReport(ctx, queryOf(args)));
}

}  // namespace vorn::areas::money_reports
