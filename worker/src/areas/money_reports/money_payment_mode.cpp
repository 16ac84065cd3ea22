// moneyPaymentMode: money received and paid by payment mode, by period or altogether (5027).
#include <algorithm>

#include "areas/money_reports/operations.generated.hpp"
#include "areas/money_reports/report_rows.hpp"

namespace vorn::areas::money_reports {

using data::Money;
using data::Row;

namespace {

struct ModeRow {
  std::string key;
  MethodTotals totals;
};

// Receipts of the range by period key (one key "" when not by time) and method.
std::map<std::string, std::vector<MethodTotals>> receiptsByPeriod(data::OperationContext& ctx,
                                                                  const ReportRange& range,
                                                                  const ReportFilter& filter,
                                                                  std::optional<Unit> unit) {
  // The query groups by day and method, so a month can bring several rows for one method. They are
  // added up here under period key and then method id.
  std::map<std::string, std::map<std::string, MethodTotals>> periods;
  // Only receipts that are not reversed count, in both directions. Payments without a method share
  // the id '' and the name "None". A method filter drops them, because a null method_id matches no
  // value.
  for (const Row& r : ctx.db().all(
           "SELECT p.paid_on, coalesce(p.method_id, ''), coalesce(pm.name, 'None'), "
           "sum(CASE p.direction WHEN 'in' THEN p.amount ELSE 0 END), "
           "sum(CASE p.direction WHEN 'out' THEN p.amount ELSE 0 END) FROM payment p "
           "LEFT JOIN payment_method pm ON pm.id = p.method_id WHERE p.org_id = ?1 AND p.paid_on "
           "BETWEEN ?2 AND ?3 AND p.kind = 'receipt' AND p.reversed_at IS NULL AND (?4 IS NULL OR "
           "p.method_id = ?4) GROUP BY p.paid_on, p.method_id",
           ctx.orgId(), lowBound(range), highBound(range), filter.methodId)) {
    // Without a unit each day falls under the same empty key, which folds the range into one list.
    const std::string key = unit ? periodKeyOf(r.get<std::string>(0), *unit) : std::string();
    MethodTotals& m = periods[key][r.get<std::string>(1)];
    m.methodId = r.get<std::string>(1);
    m.name = r.get<std::string>(2);
    m.received += r.get<std::int64_t>(3);
    m.paid += r.get<std::int64_t>(4);
  }
  std::map<std::string, std::vector<MethodTotals>> out;
  for (auto& [key, methods] : periods) {
    std::vector<MethodTotals>& list = out[key];
    for (auto& [id, m] : methods) list.push_back(std::move(m));
    // The map holds methods by id; readers get them by name.
    std::sort(list.begin(), list.end(), [](const MethodTotals& a, const MethodTotals& b) {
      return nameBefore(a.name, a.methodId, b.name, b.methodId);
    });
  }
  return out;
}

}  // namespace

// Asks for no unit, so there is at most one period and its list is the whole answer. A range
// without receipts has no period at all, hence the check before begin() is read.
std::vector<MethodTotals> methodTotals(data::OperationContext& ctx, const ReportRange& range,
                                       const ReportFilter& filter) {
  auto periods = receiptsByPeriod(ctx, range, filter, std::nullopt);
  return periods.empty() ? std::vector<MethodTotals>{} : periods.begin()->second;
}

// Both layouts come from receiptsByPeriod. By type, the single undated list becomes plain rows
// without a heading; otherwise each period, oldest first, gets a group row with its methods as
// children. The total row is added even when there are no receipts.
data::ReportDoc paymentModeReport(data::OperationContext& ctx, const MoneyQuery& query) {
  const Unit unit = groupingOf(query, {"month", "week", "day"}, Unit::Month);
  const bool byType = query.shownBy && *query.shownBy == "type";
  data::ReportDoc doc = newDoc("Payment Mode Report", query.range, false);
  doc.columns = {column("mode", byType ? "Payment Mode" : periodHeading(unit)),
                 column("received", curLabel("Received ({cur})"), "right"),
                 column("paid", curLabel("Paid ({cur})"), "right"),
                 column("total", curLabel("Total ({cur})"), "right")};
  Money received = 0;
  Money paid = 0;
  // The last column is the net of the two before it: 900 received and 250 paid back gives 650, and
  // it goes negative when more was paid than received.
  const auto cells = [](std::string first, Money in, Money out, bool cur) {
    return std::vector<std::string>{std::move(first), moneyCell(in, cur), moneyCell(out, cur),
                                    moneyCell(in - out, cur)};
  };
  for (const auto& [key, methods] :
       receiptsByPeriod(ctx, query.range, query.filter, byType ? std::nullopt : std::optional<Unit>(unit))) {
    Money in = 0;
    Money out = 0;
    // The sums are needed before the methods are written, because the group row stands above them.
    for (const MethodTotals& m : methods) {
      in += m.received;
      out += m.paid;
    }
    if (!byType) doc.rows.push_back(reportRow("group", cells(periodLabelOf(key, unit), in, out, false)));
    for (const MethodTotals& m : methods)
      doc.rows.push_back(reportRow(byType ? "row" : "child", cells(m.name, m.received, m.paid, false)));
    // Grand totals grow by whole periods, so child rows are not counted twice.
    received += in;
    paid += out;
  }
  doc.rows.push_back(reportRow("total", cells("Total", received, paid, true)));
  return doc;
}

nlohmann::json moneyPaymentMode(Ctx& ctx, const MoneyPaymentModeArgs& args) {
  return reportDocJson(paymentModeReport(ctx, queryOf(args)));
}

}  // namespace vorn::areas::money_reports
