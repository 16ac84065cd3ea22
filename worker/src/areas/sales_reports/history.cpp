// The history of sales and payments (5006): the clients' running balance by month or week,
// from the opening balances and everything before the range, period by period.
#include <map>

#include "areas/reports/services.hpp"
#include "areas/sales_reports/sales_report_parts.hpp"
#include "data/time_range.hpp"

namespace vorn::areas::sales_reports {

namespace {

// Carries one balance forward through the periods of a range. Sales and payments are read as sums
// per day into one map sorted by date, with an upper date limit but no lower one, because the days
// before the range belong in the starting balance. The opening balances and those earlier days are
// added up first; then each period adds its own days and writes a row, even when nothing happened
// in it. Dates are compared as text throughout, so they must be in year-month-day form.
constexpr long long kMonthsShown = 6;
constexpr long long kWeeksShown = 13;

// Holds the sums of one day, and in the loop below those of a whole period. Write-offs lower the
// balance but have no column, so a balance can fall by more than the payments shown.
struct Day {
  data::Money sales = 0;
  data::Money payments = 0;
  data::Money writeOffs = 0;
};

}  // namespace

data::ReportDoc historyReport(data::OperationContext& ctx, const ReportCall& call) {
  const std::string unit = call.extraText("by") == "week" ? "week" : "month";
  const data::PeriodUnit periodUnit = data::periodUnitFromName(unit);
  std::optional<std::string> from = call.from;
  std::optional<std::string> to = call.to;
  // Applies only when both ends are open. A single open end is filled in further down, once the
  // days are known.
  if (!from && !to) {
    // All time shows the last periods up to the current one.
    const data::DateSpan last = data::lastPeriods(call.today, periodUnit, unit == "week" ? kWeeksShown : kMonthsShown);
    from = last.from;
    to = last.to;
  }
  const std::string partyText = call.extraText("partyId");
  const std::optional<std::string> partyId = partyText.empty() ? std::nullopt : std::optional<std::string>(partyText);

  std::map<std::string, Day> days;
  for (const auto& row : ctx.db().all(
           "SELECT d.issue_date AS day, SUM(CASE WHEN d.type = 'invoice' THEN d.total ELSE -d.total END) AS sales "
           "FROM document d JOIN party p ON p.id = d.party_id "
           "WHERE d.org_id = ?1 AND d.status = 'issued' AND d.type IN ('invoice', 'sales_return') AND p.kind = 'client' "
           "  AND (?2 IS NULL OR d.issue_date <= ?2) AND (?3 IS NULL OR d.party_id = ?3) "
           "GROUP BY d.issue_date",
           ctx.orgId(), textOrNull(to), textOrNull(partyId))) {
    days[row.get<std::string>("day")].sales += row.get<std::int64_t>("sales");
  }
  // A receipt that does not come in is money given back and counts against the payments: 500 in
  // and 100 out on one day give 400.
  for (const auto& row : ctx.db().all(
           "SELECT pay.paid_on AS day, "
           "  SUM(CASE WHEN pay.kind = 'receipt' AND pay.direction = 'in' THEN pay.amount "
           "           WHEN pay.kind = 'receipt' THEN -pay.amount ELSE 0 END) AS payments, "
           "  SUM(CASE WHEN pay.kind = 'writeoff' THEN pay.amount ELSE 0 END) AS write_offs "
           "FROM payment pay JOIN party p ON p.id = pay.party_id "
           "WHERE pay.org_id = ?1 AND pay.reversed_at IS NULL AND p.kind = 'client' "
           "  AND (?2 IS NULL OR pay.paid_on <= ?2) AND (?3 IS NULL OR pay.party_id = ?3) "
           "GROUP BY pay.paid_on",
           ctx.orgId(), textOrNull(to), textOrNull(partyId))) {
    Day& day = days[row.get<std::string>("day")];
    day.payments += row.get<std::int64_t>("payments");
    day.writeOffs += row.get<std::int64_t>("write_offs");
  }
  // A SUM without GROUP BY returns a row even when no party matches, and COALESCE turns its null
  // into 0, so the result can be read directly.
  data::Money balance = ctx.db()
                            .get("SELECT COALESCE(SUM(opening_balance), 0) FROM party WHERE org_id = ?1 "
                                 "AND kind = 'client' AND (?2 IS NULL OR id = ?2)",
                                 ctx.orgId(), textOrNull(partyId))
                            ->get<std::int64_t>(0);
  // An open end of the range reaches the first or the last day with data.
  if (!from) from = days.empty() ? to : days.begin()->first;
  // With no days at all, the open end takes the value of the other one.
  if (!to) to = days.empty() ? from : days.rbegin()->first;

  data::ReportDoc doc;
  doc.title = report_frame::reportName(call.id);
  doc.subtitle = reports::rangeSubtitle(from.value_or(""), to.value_or(""));
  doc.columns = {{"no", "Sr.No.", "left"},
                 {"period", unit == "week" ? "Weekly" : "Monthly", "left"},
                 {"sales", "Invoices", "right", "", "in"},
                 {"payments", "Payments", "right", "", "out"},
                 {"balance", "Balance", "right"}};
  data::Money salesTotal = 0;
  data::Money paymentsTotal = 0;
  if (from && to) {
    // Must run before the periods, which take the balance from here. The map is sorted, so the
    // loop can stop at the first day of the range.
    for (auto it = days.begin(); it != days.end() && it->first < *from; ++it)
      balance += it->second.sales - it->second.payments - it->second.writeOffs;
    int number = 0;
    std::string start = *from;
    while (start <= *to) {
      const std::string key = periodKeyOf(start, unit);
      // The settled range is passed on, not the call's own, whose ends may be open. From
      // 2024-05-10 by month, the first window is 2024-05-10 to 2024-05-31.
      const auto [windowFrom, windowTo] = periodWindowOf(key, unit, call.over(*from, *to));
      Day period;
      for (auto it = days.lower_bound(windowFrom); it != days.end() && it->first <= windowTo; ++it) {
        period.sales += it->second.sales;
        period.payments += it->second.payments;
        period.writeOffs += it->second.writeOffs;
      }
      // A balance of 1000 with sales 400, payments 300 and write-offs 50 becomes 1050.
      balance += period.sales - period.payments - period.writeOffs;
      salesTotal += period.sales;
      paymentsTotal += period.payments;
      data::ReportRow row{"row",
                          {std::to_string(++number), periodLabel(key, unit), reports::reportMoney(period.sales),
                           reports::reportMoney(period.payments), reports::reportMoney(balance)}};
      row.extra = {{"drill", drillTo(Side::Sales, partyId, std::nullopt, windowFrom, windowTo)}};
      doc.rows.push_back(std::move(row));
      // Steps from the end of the whole period, so a range that starts in mid-month goes on with
      // the first day of the next month.
      start = data::addDays(data::periodWindow(key, periodUnit).to, 1);
    }
  }
  // The balance here is the closing one, not a sum of the column.
  doc.rows.push_back({"total",
                      {"", reports::reportLabel("total"), reports::reportMoney(salesTotal),
                       reports::reportMoney(paymentsTotal), reports::reportMoney(balance)}});
  return doc;
}

}  // namespace vorn::areas::sales_reports
