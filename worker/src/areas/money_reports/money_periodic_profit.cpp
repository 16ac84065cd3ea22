// moneyPeriodicProfit: profit and loss by month, week or day, by the cost of goods (5015)
// or by the change in stock (5016).
#include <algorithm>
#include <set>

#include "areas/money_reports/operations.generated.hpp"
#include "areas/money_reports/profit_figures.hpp"
#include "areas/money_reports/report_rows.hpp"

namespace vorn::areas::money_reports {

using data::Money;
using data::Row;

// Collects stock values by day and sales and service costs by period, takes the partners' part
// off, and then works out each period's cost from running sums. By COGS, the cost is the summed
// cogs of the window. By stock, it is purchases less the change in stock value, which needs the
// stock history from before the range. Periods come back in key order, without those that have no
// sale, cost or service cost.
std::vector<ProfitPeriod> profitPeriods(data::OperationContext& ctx, const ReportRange& range, Unit unit,
                                        bool stockMethod) {
  // Comes before any read of stock_cost; keep it first.
  freshCosts(ctx);
  const std::string low = lowBound(range);
  const std::string high = highBound(range);
  const bool partnerStock = hasPartnerStock(ctx);
  struct Day {
    Money cogs = 0, value = 0, opening = 0, purchases = 0, added = 0;
  };
  std::map<std::string, Day> days;
  // The stock method reads from the earliest date because an opening value is the sum of
  // everything before it. Upward adjustments and stock takes count as stock added; downward ones
  // enter only value_change, so they lower the closing stock and raise the cost.
  for (const Row& r : ctx.db().all(
           "SELECT occurred_on, sum(cogs), sum(value_change), "
           "sum(CASE WHEN kind = 'opening' THEN value_change ELSE 0 END), "
           "sum(CASE WHEN kind IN ('purchase', 'purchase_return') THEN value_change ELSE 0 END), "
           "sum(CASE WHEN kind = 'site' OR (kind IN ('adjustment', 'stock_take') AND qty > 0) THEN "
           "value_change ELSE 0 END) FROM stock_cost WHERE org_id = ?1 AND occurred_on BETWEEN ?2 "
           "AND ?3 GROUP BY occurred_on",
           ctx.orgId(), stockMethod ? std::string("0000-01-01") : low, high)) {
    // Filled by position: the order of the fields in Day must match the SELECT.
    days[r.get<std::string>(0)] = {r.get<std::int64_t>(1), r.get<std::int64_t>(2), r.get<std::int64_t>(3),
                                   r.get<std::int64_t>(4), r.get<std::int64_t>(5)};
  }
  std::map<std::string, Money> sales;
  std::map<std::string, Money> serviceCosts;
  if (partnerStock) {
    // Partner steps are sorted into the same buckets as the query above, so isAdded must agree
    // with its CASE, or purchases and stock value would drift apart.
    for (const auto& [id, step] : partnerSteps(ctx, stockMethod ? std::string("0000-01-01") : low, high)) {
      Day& day = days[step.occurredOn];
      day.cogs -= step.cogs;
      day.value -= step.value;
      if (step.kind == "opening") day.opening -= step.value;
      else if (step.kind == "purchase" || step.kind == "purchase_return") day.purchases -= step.value;
      else if (isAdded(step.kind, step.movementQty)) day.added -= step.value;
    }
    if (stockMethod) {
      // A transfer lowers value and added alike. Inside a window that takes the same amount off
      // purchases and off the change, so the cost stays as it was. Only the stock method uses
      // these two sums.
      for (const PartnerTransfer& t : partnerTransfers(ctx, high)) {
        Day& day = days[t.occurredOn];
        day.value -= t.value;
        day.added -= t.value;
      }
    }
    // The document totals below include partner-owned goods, so their sales are taken off here.
    for (const PartnerSalePart& part : partnerSaleParts(ctx, low, high))
      sales[periodKeyOf(part.issueDate, unit)] -= part.sale;
  }
  // Returns count as negative sales: an invoice of 1000 and a return of 200 on one day give 800.
  for (const Row& r : ctx.db().all(
           "SELECT issue_date, sum(CASE type WHEN 'invoice' THEN taxable_total ELSE -taxable_total END) "
           "FROM document WHERE org_id = ?1 AND type IN ('invoice', 'sales_return') AND issue_date "
           "BETWEEN ?2 AND ?3 AND status = 'issued' AND deleted_at IS NULL GROUP BY issue_date",
           ctx.orgId(), low, high)) {
    sales[periodKeyOf(r.get<std::string>(0), unit)] += r.get<std::int64_t>(1);
  }
  // Read line by line, since lineServiceCost works from each line's quantity and cost, with the
  // sign reversed for returns.
  for (const Row& r : ctx.db().all(
           "SELECT d.issue_date, d.type, l.qty, l.service_cost FROM document d JOIN document_line l ON "
           "l.document_id = d.id AND l.service = 1 WHERE d.org_id = ?1 AND d.type IN ('invoice', "
           "'sales_return') AND d.issue_date BETWEEN ?2 AND ?3 AND d.status = 'issued' AND "
           "d.deleted_at IS NULL AND l.service_cost != 0",
           ctx.orgId(), low, high)) {
    serviceCosts[periodKeyOf(r.get<std::string>(0), unit)] +=
        lineServiceCost(r.get<std::int64_t>(3), r.get<std::int64_t>(2), r.get<std::string>(1) == "invoice" ? 1 : -1);
  }
  // A period appears if any source mentions it, so a month with stock movement but no sales is
  // still considered. Days before the range, read only for the opening value, must not create
  // periods of their own.
  std::set<std::string> keys;
  for (const auto& [key, amount] : sales) keys.insert(key);
  for (const auto& [key, amount] : serviceCosts) keys.insert(key);
  for (const auto& [date, day] : days)
    if (date >= low && date <= high) keys.insert(periodKeyOf(date, unit));
  // Running sums over the sorted days answer each window's bounds by bisection.
  std::vector<std::string> dates;
  // Each vector starts with 0 and so is one longer than dates; entry i is the sum of the first i
  // days. Daily values 100, -30 and 50 give 0, 100, 70, 120.
  std::vector<Money> valueUpTo{0}, openingUpTo{0}, purchasesUpTo{0}, addedUpTo{0}, cogsUpTo{0};
  for (const auto& [date, day] : days) {
    dates.push_back(date);
    valueUpTo.push_back(valueUpTo.back() + day.value);
    openingUpTo.push_back(openingUpTo.back() + day.opening);
    purchasesUpTo.push_back(purchasesUpTo.back() + day.purchases);
    addedUpTo.push_back(addedUpTo.back() + day.added);
    cogsUpTo.push_back(cogsUpTo.back() + day.cogs);
  }
  const auto before = [&](const std::string& date) {  // days strictly before `date`
    return static_cast<std::size_t>(std::lower_bound(dates.begin(), dates.end(), date) - dates.begin());
  };
  const auto through = [&](const std::string& date) {  // days up to `date`
    return static_cast<std::size_t>(std::upper_bound(dates.begin(), dates.end(), date) - dates.begin());
  };
  std::vector<ProfitPeriod> out;
  for (const std::string& key : keys) {
    const data::DateSpan window = periodSpanOf(key, unit, range);
    // Both are counts of days, used as indexes into the running sums. With movements on the 1st,
    // 5th and 10th, a window from the 5th to the 10th gives a = 1 and b = 3, and sum[b] - sum[a]
    // covers the last two.
    const std::size_t a = before(window.from);
    const std::size_t b = through(window.to);
    ProfitPeriod p;
    p.key = key;
    p.sale = sales[key];
    p.serviceCost = serviceCosts[key];
    if (stockMethod) {
      // Opening entries dated inside the window belong to the opening stock, not to the change.
      // With 1000 before, an opening entry of 200, purchases of 500 and 400 of goods gone, opening
      // is 1200, closing 1300, change 100 and cost 500 - 100 = 400.
      const Money opening = valueUpTo[a] + (openingUpTo[b] - openingUpTo[a]);
      p.purchases = (purchasesUpTo[b] - purchasesUpTo[a]) + (addedUpTo[b] - addedUpTo[a]);
      const Money closing = valueUpTo[b];
      p.change = closing - opening;
      p.cost = p.purchases - p.change;
    } else {
      p.cost = cogsUpTo[b] - cogsUpTo[a];
    }
    // Purchases and change do not keep a period by themselves; it must have something that bears
    // on profit.
    if (p.sale != 0 || p.cost != 0 || p.serviceCost != 0) out.push_back(p);
  }
  return out;
}

namespace {

// Lays out the periods with a total row, then adds a summary for the whole range. Expenses,
// write-offs and the partners' share enter only that summary, so the profit in the rows is before
// them.
data::ReportDoc periodicDoc(data::OperationContext& ctx, const MoneyQuery& query, bool stockMethod) {
  const Unit unit = groupingOf(query, {"month", "week", "day"}, Unit::Month);
  const std::vector<ProfitPeriod> periods = profitPeriods(ctx, query.range, unit, stockMethod);
  Money sale = 0, cost = 0, purchases = 0, change = 0, serviceCost = 0;
  for (const ProfitPeriod& p : periods) {
    sale += p.sale;
    cost += p.cost;
    purchases += p.purchases;
    change += p.change;
    serviceCost += p.serviceCost;
  }
  data::ReportDoc doc = newDoc(stockMethod ? "Profit & Loss using Changes in stock" : "Profit & Loss using COGS",
                               query.range, true);
  doc.columns = {column("period", periodHeading(unit)), column("sale", reports::reportLabel("sale"), "right")};
  if (stockMethod) {
    doc.columns.push_back(column("purchases", reports::reportLabel("purchaseCol"), "right"));
    doc.columns.push_back(column("change", reports::reportLabel("changeInStock"), "right"));
  } else {
    doc.columns.push_back(column("cost", reports::reportLabel("costOfGoods"), "right"));
  }
  // Decided once for the range, so the heading and the cells of each row agree on whether the
  // column exists.
  const bool services = serviceCost != 0;
  if (services) doc.columns.push_back(column("serviceCost", reports::reportLabel("serviceCost"), "right"));
  doc.columns.push_back(column("profit", reports::reportLabel("netProfitLoss"), "right"));
  // The stock layout shows purchases and change in place of cost, yet profit still uses cost,
  // which equals purchases less change. Sale 900, purchases 500 and change 100 mean a cost of 400
  // and a profit of 500.
  const auto cells = [&](std::string first, Money s, Money c, Money pu, Money ch, Money sc, bool cur) {
    std::vector<std::string> out = {std::move(first), moneyCell(s, cur)};
    if (stockMethod) {
      out.push_back(moneyCell(pu, cur));
      out.push_back(moneyCell(ch, cur));
    } else {
      out.push_back(moneyCell(c, cur));
    }
    if (services) out.push_back(moneyCell(sc, cur));
    out.push_back(moneyCell(s - c - sc, cur));
    return out;
  };
  for (const ProfitPeriod& p : periods) {
    data::ReportRow row = reportRow("row", cells(periodLabelOf(p.key, unit), p.sale, p.cost, p.purchases,
                                                 p.change, p.serviceCost, false));
    const data::DateSpan window = periodSpanOf(p.key, unit, query.range);
    // Gives the dates of the row's own period, so its sales can be opened from it.
    row.extra = {{"drill", {{"side", "sales"}, {"from", window.from}, {"to", window.to}}}};
    doc.rows.push_back(std::move(row));
  }
  doc.rows.push_back(reportRow("total", cells("Total", sale, cost, purchases, change, serviceCost, true)));
  const bool partnerStock = hasPartnerStock(ctx);
  const ExpenseFigures expenses = expenseFigures(ctx, query.range);
  ProfitSummary s;
  s.sale = sale;
  s.costOfGoods = cost;
  s.serviceCost = serviceCost;
  // Without partner stock both fields stay unset, and the share then counts as 0 in the gross
  // profit.
  if (partnerStock) {
    const SalesFigures figures = salesFigures(ctx, query.range, true);
    s.partnerSales = figures.partnerSales;
    s.partnerShareToShop = figures.partnerShare;
  }
  // Sale 900, share 50, cost 400 and service cost 30 give a gross profit of 520; expenses of 100
  // and write-offs of 20 leave 400 net.
  s.grossProfit = sale + s.partnerShareToShop.value_or(0) - cost - serviceCost;
  s.expenses = expenses.expenses();
  s.writeOffs = expenses.writeOffs;
  s.expenseWithWriteOffs = s.expenses + s.writeOffs;
  s.netProfit = s.grossProfit - s.expenses - s.writeOffs;
  // The column count depends on the method and the service column, so it is read after the last
  // column is added.
  appendSummaryLines(doc, s, doc.columns.size());
  return doc;
}

}  // namespace

data::ReportDoc plPeriodicCogsReport(data::OperationContext& ctx, const MoneyQuery& query) {
  return periodicDoc(ctx, query, false);
}

data::ReportDoc plPeriodicStockReport(data::OperationContext& ctx, const MoneyQuery& query) {
  return periodicDoc(ctx, query, true);
}

nlohmann::json moneyPeriodicProfit(Ctx& ctx, const MoneyPeriodicProfitArgs& args) {
  const MoneyQuery query = queryOf(args);
  // Any method other than "stock" gives the COGS version.
  return reportDocJson(periodicDoc(ctx, query, extraOf(query, "method") == "stock"));
}

}  // namespace vorn::areas::money_reports
