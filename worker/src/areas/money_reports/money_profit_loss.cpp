// moneyProfitLoss: the profit-and-loss statement of a range by the cost of goods sold (5013)
// or by the opening and closing stock (5014), and the items the two compare.
#include <algorithm>

#include "areas/money_reports/operations.generated.hpp"
#include "areas/money_reports/profit_figures.hpp"

namespace vorn::areas::money_reports {

using data::Money;
using data::Quantity;
using data::Row;

namespace {

// The stock method's sums of one product, the partners' part taken off.
struct StockLine {
  std::string name;
  // Value before the range plus the opening entries within it.
  Money opening = 0;
  Money purchases = 0;  // purchases and stock added
  Money closing = 0;
};

// Totals of the stock method, with purchases and added stock kept apart here but joined in each
// product line.
struct StockFigures {
  Money opening = 0;
  Money purchases = 0;
  Money added = 0;
  Money closing = 0;
  std::vector<StockLine> products;  // by name
  // The same rule as in profitPeriods, written from the other side: opening 1200, purchases 500,
  // nothing added and closing 1300 give a cost of 400.
  Money costOfGoods() const { return opening + purchases + added - closing; }
};

// Sums each product's stock value up to the end of the range, takes off the partners' part, and
// returns the totals with the product lines by name. It does not call freshCosts, so cogsStatement
// has to run before it.
StockFigures stockFigures(data::OperationContext& ctx, const ReportRange& range, bool partnerStock) {
  const std::string low = lowBound(range);
  const std::string high = highBound(range);
  struct Sums {
    std::string name;
    // prior is the value before the range and openingIn the opening entries within it; closing
    // holds all value changes to the end, including kinds that fit no other field.
    Money prior = 0, openingIn = 0, purchases = 0, added = 0, closing = 0;
  };
  std::map<std::string, Sums> sums;
  // There is no lower date limit in the WHERE, because closing needs the full history; the CASEs
  // split it at ?2.
  for (const Row& r : ctx.db().all(
           "SELECT c.product_id, p.name, "
           "sum(CASE WHEN c.occurred_on < ?2 THEN c.value_change ELSE 0 END), "
           "sum(CASE WHEN c.occurred_on >= ?2 AND c.kind = 'opening' THEN c.value_change ELSE 0 END), "
           "sum(CASE WHEN c.occurred_on >= ?2 AND c.kind IN ('purchase', 'purchase_return') THEN "
           "c.value_change ELSE 0 END), "
           "sum(CASE WHEN c.occurred_on >= ?2 AND (c.kind = 'site' OR (c.kind IN ('adjustment', "
           "'stock_take') AND c.qty > 0)) THEN c.value_change ELSE 0 END), "
           "sum(c.value_change) FROM stock_cost c JOIN product p ON p.id = c.product_id "
           "WHERE c.org_id = ?1 AND c.occurred_on <= ?3 GROUP BY c.product_id",
           ctx.orgId(), low, high)) {
    sums[r.get<std::string>(0)] = {r.get<std::string>(1), r.get<std::int64_t>(2), r.get<std::int64_t>(3),
                                   r.get<std::int64_t>(4), r.get<std::int64_t>(5), r.get<std::int64_t>(6)};
  }
  if (partnerStock) {
    const std::string start = range.from;  // empty: nothing lies before an open start
    for (const auto& [id, step] : partnerSteps(ctx, "0000-01-01", high)) {
      auto found = sums.find(step.productId);
      // A product without rows of its own in the query has no name or sums to correct, so its
      // partner steps are passed over.
      if (found == sums.end()) continue;
      Sums& s = found->second;
      // Each step lowers the closing value, then at most one other sum. A partner's sale inside
      // the range fits none of them and lowers the closing value alone.
      s.closing -= step.value;
      if (step.occurredOn < start) s.prior -= step.value;
      else if (step.kind == "opening") s.openingIn -= step.value;
      else if (step.kind == "purchase" || step.kind == "purchase_return") s.purchases -= step.value;
      else if (isAdded(step.kind, step.movementQty)) s.added -= step.value;
    }
    for (const PartnerTransfer& t : partnerTransfers(ctx, high)) {
      auto found = sums.find(t.productId);
      if (found == sums.end()) continue;
      found->second.closing -= t.value;
      // In the range a transfer counts as stock added, not as a purchase.
      if (t.occurredOn < start) found->second.prior -= t.value;
      else found->second.added -= t.value;
    }
  }
  StockFigures out;
  std::vector<std::pair<std::string, StockLine>> lines;
  for (const auto& [id, s] : sums) {
    const Money opening = s.prior + s.openingIn;
    out.opening += opening;
    out.purchases += s.purchases;
    out.added += s.added;
    out.closing += s.closing;
    // Skipped only after the totals have been added to, so leaving a line out never changes them.
    if (opening == 0 && s.purchases + s.added == 0 && s.closing == 0) continue;
    // The id travels with the line for the sort below and is dropped afterwards.
    lines.push_back({id, {s.name, opening, s.purchases + s.added, s.closing}});
  }
  sortByName(lines, [](const auto& line) -> const std::string& { return line.second.name; },
             [](const auto& line) -> const std::string& { return line.first; });
  for (auto& [id, line] : lines) out.products.push_back(std::move(line));
  return out;
}

// What both statements share: sales, expenses and a summary by the cost of goods. The stock method
// later swaps the cost in a copy of that summary.
struct Statement {
  bool partnerStock = false;
  SalesFigures sales;
  ExpenseFigures expenses;
  ProfitSummary summary;
};

// freshCosts runs first, ahead of the figures. The partner flag is found once and passed on, so
// sales, cost and summary all treat partner stock the same way.
Statement cogsStatement(data::OperationContext& ctx, const ReportRange& range) {
  freshCosts(ctx);
  Statement s;
  s.partnerStock = hasPartnerStock(ctx);
  s.sales = salesFigures(ctx, range, s.partnerStock);
  s.expenses = expenseFigures(ctx, range);
  const CogsFigures cogs = cogsFigures(ctx, range, s.partnerStock);
  // The three figures are negated together, so goods leaving must be negative in them for the cost
  // to come out positive: sold -500, back 80 and lost -20 give 440.
  s.summary = summaryOf(s.sales, -cogs.sold - cogs.back - cogs.lost, s.expenses, s.partnerStock);
  return s;
}

// The stock method's summary: its own cost of goods, then the service cost off both profits.
ProfitSummary stockSummary(const Statement& s, const StockFigures& stock) {
  // Sale, expenses, write-offs and service cost are kept; only the cost and the two profits that
  // depend on it are replaced.
  ProfitSummary out = s.summary;
  out.costOfGoods = stock.costOfGoods();
  const Money share = out.partnerShareToShop.value_or(0);
  out.grossProfit = (out.sale + share) - out.costOfGoods - out.serviceCost;
  out.netProfit = out.grossProfit - out.expenses - out.writeOffs;
  return out;
}

data::ReportDoc statementDoc(const ReportRange& range) {
  data::ReportDoc doc = newDoc("Profit & Loss", range, false);
  doc.columns = {column("particulars", "Particulars"), column("detail", "Detail"),
                 column("amount", "Amount", "right")};
  return doc;
}

// Group rows leave the detail cell empty but present, since the document has three columns.
void group(data::ReportDoc& doc, const std::string& label, Money amount) {
  doc.rows.push_back(reportRow("group", {label, "", moneyCell(amount, true)}));
}

void child(data::ReportDoc& doc, const std::string& label, const std::string& detail, Money amount) {
  doc.rows.push_back(reportRow("child", {label, detail, moneyCell(amount)}));
}

// The sale, service income and partner groups both statements open with.
void incomeGroups(data::ReportDoc& doc, const Statement& s, const std::vector<ProductProfit>& products,
                  const std::string& saleLabel) {
  // Service income is part of the sale and gets a group of its own below, so it is taken out here
  // to avoid showing it twice.
  group(doc, saleLabel, s.summary.sale - s.summary.serviceIncome);
  for (const ProductProfit& p : products) {
    if (!p.service && p.sale != 0) child(doc, p.name, reports::reportQty(p.qty, p.unit), p.sale);
  }
  if (s.summary.serviceIncome != 0) {
    group(doc, "Service Income (+)", s.summary.serviceIncome);
    for (const ProductProfit& p : products) {
      if (p.service && p.sale != 0) child(doc, p.name, reports::reportQty(p.qty, p.unit), p.sale);
    }
  }
  // Shown even when the share is 0. The partners' sales beneath are for information and are not
  // part of the group's amount.
  if (s.partnerStock) {
    group(doc, "Partners' share to the shop (+)", s.summary.partnerShareToShop.value_or(0));
    child(doc, "Partners' sales (not the shop's)", "", s.summary.partnerSales.value_or(0));
  }
}

void serviceCostGroup(data::ReportDoc& doc, const Statement& s, const std::vector<ProductProfit>& products) {
  // With no service cost the statement has no such group at all.
  if (s.summary.serviceCost == 0) return;
  group(doc, "Service Cost (-)", s.summary.serviceCost);
  for (const ProductProfit& p : products) {
    if (p.serviceCost != 0) child(doc, p.name, "", p.serviceCost);
  }
}

// The children are the categories, the remainder and the write-offs. Expenses of 1000 with
// categories of 850 leave a remainder of 150; it can also be negative and is then still shown.
void expenseGroup(data::ReportDoc& doc, const Statement& s, const std::string& label) {
  group(doc, label, s.summary.expenseWithWriteOffs);
  Money categories = 0;
  for (const auto& [name, amount] : s.expenses.categories) {
    child(doc, name, "", amount);
    categories += amount;
  }
  // What the categories do not explain: commission, less the expenses partners bear.
  if (const Money rest = s.summary.expenses - categories; rest != 0) child(doc, "Commission", "", rest);
  if (s.summary.writeOffs != 0) child(doc, "Write-Off", "", s.summary.writeOffs);
}

// Only a figure below zero is called a loss, so an exact 0 reads as profit. A loss keeps its sign
// in the amount.
void closingLines(data::ReportDoc& doc, const ProfitSummary& summary) {
  doc.rows.push_back(reportRow("summary", {summary.grossProfit < 0 ? "Gross Loss" : "Gross Profit", "",
                                           moneyCell(summary.grossProfit, true)}));
  doc.rows.push_back(reportRow("total", {summary.netProfit < 0 ? "Net Loss" : "Net Profit", "",
                                         moneyCell(summary.netProfit, true)}));
}

}  // namespace

// Takes the group amounts from the summary and the child rows from productProfitRows, two separate
// calculations over the same range.
data::ReportDoc plCogsReport(data::OperationContext& ctx, const MoneyQuery& query) {
  const Statement s = cogsStatement(ctx, query.range);
  const std::vector<ProductProfit> products = productProfitRows(ctx, query.range);
  data::ReportDoc doc = statementDoc(query.range);
  incomeGroups(doc, s, products, "Sale (+)");
  group(doc, "Cost of Goods Sold (-)", s.summary.costOfGoods);
  for (const ProductProfit& p : products) {
    // p.cost includes the service cost, which has its own group further down.
    const Money cost = p.cost - p.serviceCost;
    if (cost == 0) continue;
    // A cost of 5000 over a costQty of 2500 gives 5000 * 1000 / 2500 = 2000. A zero quantity gives
    // a unit cost of 0 instead of a division by zero, and the cost itself is still listed.
    const Money unitCost = p.costQty == 0 ? 0 : data::mulDiv(cost, 1000, p.costQty);
    child(doc, p.name, reports::reportQty(p.costQty, p.unit) + " @ " + moneyCell(unitCost), cost);
  }
  serviceCostGroup(doc, s, products);
  expenseGroup(doc, s, "Expense (-)");
  closingLines(doc, s.summary);
  return doc;
}

// Still starts from cogsStatement, which supplies sales, expenses and service cost and refreshes
// costs before stockFigures reads them. Its own cost of goods is not shown; purchases, opening and
// closing stock stand in its place.
data::ReportDoc plStockReport(data::OperationContext& ctx, const MoneyQuery& query) {
  const Statement s = cogsStatement(ctx, query.range);
  const StockFigures stock = stockFigures(ctx, query.range, s.partnerStock);
  const std::vector<ProductProfit> products = productProfitRows(ctx, query.range);
  data::ReportDoc doc = statementDoc(query.range);
  incomeGroups(doc, s, products, "Sale");
  // Stock added is counted in with purchases, matching the product lines, whose purchases field
  // already holds both.
  group(doc, "Purchase", stock.purchases + stock.added);
  for (const StockLine& line : stock.products)
    if (line.purchases != 0) child(doc, line.name, "", line.purchases);
  group(doc, "Opening Stock", stock.opening);
  for (const StockLine& line : stock.products)
    if (line.opening != 0) child(doc, line.name, "", line.opening);
  group(doc, "Closing Stock", stock.closing);
  for (const StockLine& line : stock.products)
    if (line.closing != 0) child(doc, line.name, "", line.closing);
  serviceCostGroup(doc, s, products);
  expenseGroup(doc, s, "Expense");
  // The profits must come from stockSummary: those in s.summary rest on the cost of goods sold and
  // would not follow from the groups above.
  closingLines(doc, stockSummary(s, stock));
  return doc;
}

// Takes the figures from the same summaries as the statements, so a comparison matches the report
// of the same method. The stock figures are worked out only when that method is asked for.
std::vector<CompareItem> profitCompareItems(data::OperationContext& ctx, const ReportRange& range,
                                            bool stockMethod) {
  const Statement s = cogsStatement(ctx, range);
  const ProfitSummary summary =
      stockMethod ? stockSummary(s, stockFigures(ctx, range, s.partnerStock)) : s.summary;
  return {{"sale", "Sale", summary.sale, false},
          {"grossProfit", "Gross Profit", summary.grossProfit, false},
          {"expense", "Expense", summary.expenseWithWriteOffs, true},
          {"netProfit", "Net Profit", summary.netProfit, false}};
}

nlohmann::json moneyProfitLoss(Ctx& ctx, const MoneyProfitLossArgs& args) {
  const MoneyQuery query = queryOf(args);
  // Only "stock" selects the stock statement; an absent or different method gives the one by cost
  // of goods.
  return reportDocJson(extraOf(query, "method") == "stock" ? plStockReport(ctx, query)
                                                           : plCogsReport(ctx, query));
}

}  // namespace vorn::areas::money_reports
