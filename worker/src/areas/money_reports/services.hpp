// What other areas use of the money reports: each report as one function of its checked
// query answering its report document (profit and loss by the cost of goods and by stock,
// periodic, product, invoice, customer and category profit, the tax report and summary, cash
// flow, expenses, payment modes, commission and partner sales), the profit summary the
// dashboard's card reads, the comparison items of the profit statements and the chart
// models. The report-query wrapper finds a report's function by its id (moneyReportBuilder).
// Runs on the data worker thread, on the context's database; the reports only read, but the
// profit reports first bring the stock cost cache up to date (inventory::refreshCosts).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/money.hpp"
#include "data/operation_context.hpp"
#include "data/report_sheet.hpp"

namespace vorn::areas::money_reports {

// A checked range: each end a real "YYYY-MM-DD" day or empty for an open end, the start not
// after the end. checkedRange refuses anything else with "date.invalid".
struct ReportRange {
  std::string from;
  std::string to;
};
ReportRange checkedRange(const std::optional<std::string>& from, const std::optional<std::string>& to);

// The record filters a report may be given (each report reads only its own parts).
struct ReportFilter {
  std::optional<std::string> partyId;
  std::optional<std::string> partyCategoryId;
  std::optional<std::string> productId;
  std::optional<std::string> productCategoryId;
  std::optional<std::string> methodId;
  std::optional<std::string> staffId;
  std::optional<std::string> expenseCategoryId;
};

// One report call: the range, the record filters, the filter dialog's values (groupBy,
// shownBy, metrics: a value a report does not offer falls back to its default) and the
// report's own text values (`extra`: method, by, kind, view, margin, grouped, lowPercent).
struct MoneyQuery {
  ReportRange range;
  ReportFilter filter;
  std::optional<std::string> groupBy;
  std::optional<std::string> shownBy;
  std::optional<std::vector<std::string>> metrics;
  std::map<std::string, std::string> extra;
};

// --- Profit and loss ------------------------------------------------------------------

// The profit of a range by the cost-of-goods method; the partner figures are set only when
// the shop has partner stock.
struct ProfitSummary {
  data::Money sale = 0;  // includes the service income
  data::Money serviceIncome = 0;
  data::Money costOfGoods = 0;
  data::Money serviceCost = 0;
  data::Money grossProfit = 0;
  data::Money expenses = 0;
  data::Money writeOffs = 0;
  data::Money expenseWithWriteOffs = 0;
  data::Money netProfit = 0;
  std::optional<data::Money> partnerSales;
  std::optional<data::Money> partnerShareToShop;
};
ProfitSummary profitSummary(data::OperationContext& ctx, const ReportRange& range);

// The comparison items of the profit statements (5013, 5014) over a range: "Sale", "Gross
// Profit", "Expense" (with write-offs; a fall is good) and "Net Profit".
struct CompareItem {
  std::string id;
  std::string label;
  data::Money value = 0;
  bool fallIsGood = false;
};
std::vector<CompareItem> profitCompareItems(data::OperationContext& ctx, const ReportRange& range,
                                            bool stockMethod);

data::ReportDoc plCogsReport(data::OperationContext& ctx, const MoneyQuery& query);          // 5013
data::ReportDoc plStockReport(data::OperationContext& ctx, const MoneyQuery& query);         // 5014
data::ReportDoc plPeriodicCogsReport(data::OperationContext& ctx, const MoneyQuery& query);  // 5015
data::ReportDoc plPeriodicStockReport(data::OperationContext& ctx, const MoneyQuery& query); // 5016
data::ReportDoc plProductReport(data::OperationContext& ctx, const MoneyQuery& query);       // 5017
data::ReportDoc plInvoiceReport(data::OperationContext& ctx, const MoneyQuery& query);       // 5018
data::ReportDoc plCustomerReport(data::OperationContext& ctx, const MoneyQuery& query);      // 5019
data::ReportDoc plCategoryReport(data::OperationContext& ctx, const MoneyQuery& query);      // 5032

// --- Money reports --------------------------------------------------------------------

data::ReportDoc taxReport(data::OperationContext& ctx, const MoneyQuery& query);           // 5020
data::ReportDoc taxSummaryReport(data::OperationContext& ctx, const MoneyQuery& query);    // 5035
data::ReportDoc cashFlowReport(data::OperationContext& ctx, const MoneyQuery& query);      // 5036
data::ReportDoc expenseReport(data::OperationContext& ctx, const MoneyQuery& query);       // 5025
data::ReportDoc paymentModeReport(data::OperationContext& ctx, const MoneyQuery& query);   // 5027
data::ReportDoc commissionReport(data::OperationContext& ctx, const MoneyQuery& query);    // 5026
data::ReportDoc partnerSalesReport(data::OperationContext& ctx, const MoneyQuery& query);  // 5043

using ReportBuilder = data::ReportDoc (*)(data::OperationContext& ctx, const MoneyQuery& query);
// The builder of a report id of this area; none for any other id.
std::optional<ReportBuilder> moneyReportBuilder(int id);

// A report document as the pages receive it (the reports area's ReportDoc shape).
nlohmann::json reportDocJson(const data::ReportDoc& doc);

// The chart model of a money report ("expense", "paymentMode", "cashFlow", "tax",
// "taxSummary", "periodic"), or null when there is nothing to draw. `by` is the report's
// grouping, `method` "stock" or "cogs" for the periodic chart.
nlohmann::json moneyChartModel(data::OperationContext& ctx, const std::string& kind,
                               const ReportRange& range, const ReportFilter& filter,
                               const std::optional<std::string>& by,
                               const std::optional<std::string>& method);

}  // namespace vorn::areas::money_reports
