// moneyCashFlow: money in and out by month with the running closing balance (5036).
#include <algorithm>

#include "areas/money_reports/operations.generated.hpp"
#include "areas/money_reports/report_rows.hpp"

namespace vorn::areas::money_reports {

using data::Money;
using data::Row;

namespace {

// The SQL month of a date column, or "" for a date before the range's start (?2).
std::string monthOf(const std::string& column) {
  // The column name is joined into the SQL, so it must be a literal from this code. Each query
  // using it must bind the range's start as ?2. Dates compare as ISO text: with a start of
  // 2026-03-01, 2026-03-15 gives "2026-03" and 2026-02-28 gives "".
  return "CASE WHEN " + column + " < ?2 THEN '' ELSE substr(" + column + ", 1, 7) END";
}

// 2026-09 gives 2026-10 and 2026-12 gives 2027-01. The month keeps its leading zero because
// cashFlow compares these keys as text.
std::string nextMonth(const std::string& key) {
  int year = std::stoi(key.substr(0, 4));
  int month = std::stoi(key.substr(5, 2)) + 1;
  if (month > 12) {
    month = 1;
    ++year;
  }
  return std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month);
}

}  // namespace

// Gathers each kind of movement with its own query, adding them into one map of months, then walks
// the months in order to build the running balance. The queries have no lower date limit, since
// money from before the range is needed for the opening balance.
CashFlow cashFlow(data::OperationContext& ctx, const ReportRange& range) {
  const std::string low = lowBound(range);
  const std::string high = highBound(range);
  CashFlow out;
  // These flags decide both which queries run here and which columns the report shows.
  out.partners = hasPartners(ctx);
  out.payroll = hasPayroll(ctx);
  std::map<std::string, CashMonth> months;  // "" gathers what lies before the range
  for (const Row& r : ctx.db().all(
           "SELECT " + monthOf("paid_on") + ", sum(CASE direction WHEN 'in' THEN amount ELSE 0 END), "
           "sum(CASE direction WHEN 'out' THEN amount ELSE 0 END) FROM payment WHERE org_id = ?1 AND "
           "paid_on <= ?3 AND kind = 'receipt' AND reversed_at IS NULL GROUP BY 1",
           ctx.orgId(), low, high)) {
    // Indexing creates the month on first use, so the queries may find different months and still
    // add up in the same entries. Reversed payments are already excluded by the query.
    CashMonth& m = months[r.get<std::string>(0)];
    m.moneyIn += r.get<std::int64_t>(1);
    m.moneyOut += r.get<std::int64_t>(2);
  }
  // An expense a partner paid did not leave the shop's cash.
  for (const Row& r : ctx.db().all(
           "SELECT " + monthOf("e.expense_date") + ", sum(el.amount) FROM expense e JOIN expense_line "
           "el ON el.expense_id = e.id WHERE e.org_id = ?1 AND e.expense_date <= ?3 AND "
           "e.partner_way IS NOT 'paid_by' GROUP BY 1",
           ctx.orgId(), low, high)) {
    // IS NOT also keeps the expenses whose partner_way is null; a plain <> would drop them.
    months[r.get<std::string>(0)].expenses += r.get<std::int64_t>(1);
  }
  if (out.partners) {
    for (const Row& r : ctx.db().all(
             "SELECT " + monthOf("entry_on") + ", sum(CASE kind WHEN 'received_from_partner' THEN amount "
             "ELSE 0 END), sum(CASE kind WHEN 'paid_to_partner' THEN amount ELSE 0 END) FROM "
             "partner_entry WHERE org_id = ?1 AND entry_on <= ?3 AND voided_at IS NULL AND kind IN "
             "('paid_to_partner', 'received_from_partner') GROUP BY 1",
             ctx.orgId(), low, high)) {
      // The query skips voided entries and takes only the two kinds that move cash between the
      // shop and a partner.
      CashMonth& m = months[r.get<std::string>(0)];
      m.fromPartners += r.get<std::int64_t>(1);
      m.toPartners += r.get<std::int64_t>(2);
    }
  }
  if (out.payroll) {
    for (const Row& r : ctx.db().all(
             "SELECT " + monthOf("given_on") + ", sum(amount) FROM pay_item WHERE org_id = ?1 AND "
             "given_on <= ?3 AND kind = 'advance' AND voided_at IS NULL GROUP BY 1",
             ctx.orgId(), low, high)) {
      months[r.get<std::string>(0)].salaryAdvances += r.get<std::int64_t>(1);
    }
    for (const Row& r : ctx.db().all(
             "SELECT " + monthOf("paid_on") + ", sum(advance_deducted), sum(commission) FROM pay_run "
             "WHERE org_id = ?1 AND paid_on <= ?3 AND voided_at IS NULL GROUP BY 1",
             ctx.orgId(), low, high)) {
      // A pay run counts on both sides: advances it deducts come back to the shop, and the
      // commission it includes goes out.
      CashMonth& m = months[r.get<std::string>(0)];
      m.advancesBack += r.get<std::int64_t>(1);
      m.commissionPaid += r.get<std::int64_t>(2);
    }
  }
  // The "" entry must be taken out before the first month is looked up below. It sorts ahead of
  // every real key, so it would otherwise become the first month.
  if (auto before = months.find(""); before != months.end()) {
    out.opening = before->second.net();
    months.erase(before);
  }
  std::string first = range.from.empty() ? std::string() : range.from.substr(0, 7);
  std::string last = range.to.empty() ? std::string() : range.to.substr(0, 7);
  // An open end of the range is closed with the earliest or latest month that has a record.
  if (first.empty() && !months.empty()) first = months.begin()->first;
  if (last.empty() && !months.empty()) last = months.rbegin()->first;
  // Reached when an end is open and no month has a record. The opening balance is still returned,
  // with an empty list of months.
  if (first.empty() || last.empty()) return out;
  Money closing = out.opening;
  // Every month between the ends is visited, so one without records appears with zeros and carries
  // the balance on. The text comparison works because the keys are zero-padded; if the first month
  // is after the last, no month is added.
  for (std::string key = first; key <= last; key = nextMonth(key)) {
    CashMonth m = months[key];
    m.key = key;
    // With an opening balance of 500 and monthly nets of 200 and -100, the closings are 700 and
    // 600.
    closing += m.net();
    m.closing = closing;
    out.months.push_back(m);
  }
  return out;
}

// The columns and the cells of each row are built separately, in the same order and under the same
// partner and payroll conditions. A new column has to be added in both places, or the figures
// shift under the wrong headings.
data::ReportDoc cashFlowReport(data::OperationContext& ctx, const MoneyQuery& query) {
  const CashFlow flow = cashFlow(ctx, query.range);
  data::ReportDoc doc = newDoc("Cash Flow", query.range, true);
  doc.footer = {"Money in less money out and expenses, from the payments and expenses recorded in this app. "
                "The closing balance is a running total of these records, not a bank balance."};
  doc.columns = {column("month", "Monthly"), column("in", curLabel("Money In ({cur})"), "right"),
                 column("out", curLabel("Supplier Payments ({cur})"), "right"),
                 column("expenses", curLabel("Expenses ({cur})"), "right")};
  if (flow.partners) {
    doc.columns.push_back(column("fromPartners", curLabel("Received from partners ({cur})"), "right"));
    doc.columns.push_back(column("toPartners", curLabel("Paid to partners ({cur})"), "right"));
  }
  if (flow.payroll) {
    doc.columns.push_back(column("advancesBack", curLabel("Advances recovered by pay ({cur})"), "right"));
    doc.columns.push_back(column("salaryAdvances", curLabel("Salary advances ({cur})"), "right"));
    doc.columns.push_back(column("commissionPaid", curLabel("Commission paid by pay ({cur})"), "right"));
  }
  doc.columns.push_back(column("net", curLabel("Net ({cur})"), "right"));
  doc.columns.push_back(column("closing", curLabel("Closing Balance ({cur})"), "right"));
  CashMonth total;
  // The closing balance is a parameter of its own because the total row has no closing in its
  // CashMonth. The cur flag is set for the total row only.
  const auto cells = [&](std::string first, const CashMonth& m, Money closing, bool cur) {
    std::vector<std::string> out = {std::move(first), moneyCell(m.moneyIn, cur), moneyCell(m.moneyOut, cur),
                                    moneyCell(m.expenses, cur)};
    if (flow.partners) {
      out.push_back(moneyCell(m.fromPartners, cur));
      out.push_back(moneyCell(m.toPartners, cur));
    }
    if (flow.payroll) {
      out.push_back(moneyCell(m.advancesBack, cur));
      out.push_back(moneyCell(m.salaryAdvances, cur));
      out.push_back(moneyCell(m.commissionPaid, cur));
    }
    out.push_back(moneyCell(m.net(), cur));
    out.push_back(moneyCell(closing, cur));
    return out;
  };
  for (const CashMonth& m : flow.months) {
    doc.rows.push_back(reportRow("row", cells(periodLabelOf(m.key, Unit::Month), m, m.closing, false)));
    total.moneyIn += m.moneyIn;
    total.moneyOut += m.moneyOut;
    total.expenses += m.expenses;
    total.fromPartners += m.fromPartners;
    total.toPartners += m.toPartners;
    total.advancesBack += m.advancesBack;
    total.salaryAdvances += m.salaryAdvances;
    total.commissionPaid += m.commissionPaid;
  }
  // The total's closing is the opening balance plus the net of all months. Adding up the monthly
  // closings would count the same money repeatedly. Without months there is no total row either.
  if (!flow.months.empty())
    doc.rows.push_back(reportRow("total", cells("Total", total, flow.opening + total.net(), true)));
  return doc;
}

nlohmann::json moneyCashFlow(Ctx& ctx, const MoneyCashFlowArgs& args) {
  return reportDocJson(cashFlowReport(ctx, queryOf(args)));
}

}  // namespace vorn::areas::money_reports
