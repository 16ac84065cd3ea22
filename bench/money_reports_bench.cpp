// The money reports on a copy of the shared benchmark shop (a plain program, not a test):
// every report of the money reports area for the shop's last year and for all time, each
// beside its main query alone in plain SQLite on the same file. The profit reports read the
// stock cost cache; it is brought up to date once first and that time is printed on its own.
// Each figure is the median of its runs, wall time with the process's CPU time over the same
// span.
//
//   money_reports_bench   (the shop of VORN_BENCH_DOCUMENTS, else the default size)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "areas/inventory/services.hpp"
#include "areas/money_reports/services.hpp"
#include "bench_kit.hpp"
#include "bench_shop.hpp"
#include "data/database.hpp"

using namespace vorn;
using namespace vorn::bench;

namespace {

constexpr int kRuns = 3;

struct Report {
  int id;
  const char* name;
  std::map<std::string, std::string> extra;
  // The report's main statement: ?1 the shop, ?2 and ?3 the range.
  const char* mainQuery;
};

const char* const kLedgerSums =
    "SELECT kind, qty < 0, sum(value_change), sum(cogs) FROM stock_cost WHERE org_id = ?1 AND "
    "occurred_on BETWEEN ?2 AND ?3 GROUP BY 1, 2";
const char* const kStockSums =
    "SELECT product_id, sum(CASE WHEN occurred_on < ?2 THEN value_change ELSE 0 END), sum(value_change) "
    "FROM stock_cost WHERE org_id = ?1 AND occurred_on <= ?3 GROUP BY product_id";
const char* const kLines =
    "SELECT l.product_id, l.qty, l.taxable FROM document d JOIN document_line l ON l.document_id = d.id "
    "WHERE d.org_id = ?1 AND d.type IN ('invoice', 'sales_return') AND d.issue_date BETWEEN ?2 AND ?3 "
    "AND d.status = 'issued' AND d.deleted_at IS NULL";
const char* const kTaxes =
    "SELECT d.issue_date, d.type, lt.tax_id, sum(lt.amount) FROM document d JOIN document_line l ON "
    "l.document_id = d.id JOIN document_line_tax lt ON lt.line_id = l.id WHERE d.org_id = ?1 AND d.type "
    "IN ('invoice', 'sales_return', 'purchase', 'purchase_return') AND d.issue_date BETWEEN ?2 AND ?3 "
    "AND d.status = 'issued' AND d.deleted_at IS NULL GROUP BY 1, 2, 3";
const char* const kPayments =
    "SELECT substr(paid_on, 1, 7), direction, method_id, sum(amount) FROM payment WHERE org_id = ?1 AND "
    "paid_on BETWEEN ?2 AND ?3 AND kind = 'receipt' AND reversed_at IS NULL GROUP BY 1, 2, 3";
const char* const kExpenses =
    "SELECT e.expense_date, el.category_id, el.amount FROM expense e JOIN expense_line el ON "
    "el.expense_id = e.id WHERE e.org_id = ?1 AND e.expense_date BETWEEN ?2 AND ?3";
const char* const kCommissions =
    "SELECT c.kind, c.value, d.subtotal FROM document d JOIN commission c ON c.document_id = d.id WHERE "
    "d.org_id = ?1 AND d.type = 'invoice' AND d.status = 'issued' AND d.issue_date BETWEEN ?2 AND ?3";
const char* const kPartnerSales =
    "SELECT om.qty, om.unit_cost FROM stock_owner_move om JOIN stock_movement m ON m.id = om.movement_id "
    "JOIN document d ON d.id = m.document_id WHERE om.org_id = ?1 AND om.voided_at IS NULL AND "
    "d.issue_date BETWEEN ?2 AND ?3";

const std::vector<Report>& reports() {
  static const std::vector<Report> list = {
      {5013, "P & L using COGS", {}, kLedgerSums},
      {5014, "P & L using opening/closing stock", {{"method", "stock"}}, kStockSums},
      {5015, "P&L-COGS by month", {}, kLedgerSums},
      {5016, "P&L-Changes in stock by month", {{"method", "stock"}}, kStockSums},
      {5017, "Productwise Profit/Loss", {{"margin", "1"}}, kLines},
      {5018, "Invoicewise Profit/Loss", {}, kLedgerSums},
      {5019, "Customerwise Profit/Loss", {}, kLedgerSums},
      {5032, "Profit by Category", {}, kLines},
      {5020, "Sales/Purchase Tax Report", {}, kTaxes},
      {5035, "Tax Summary", {}, kTaxes},
      {5036, "Cash Flow", {}, kPayments},
      {5025, "Expense Report", {}, kExpenses},
      {5027, "Payment Mode Report", {}, kPayments},
      {5026, "Commission Report", {}, kCommissions},
      {5043, "Partner Sales", {}, kPartnerSales},
  };
  return list;
}

}  // namespace

int main() {
  const ShopFacts shop = ensureShop(shopSizeAsked());
  std::printf("shop file: %s, %.1f MB\n", shop.file.c_str(), static_cast<double>(shop.bytes) / 1e6);
  const auto folder = std::filesystem::temp_directory_path() / ("vorn-money-bench-" + std::to_string(::getpid()));
  const auto file = workingCopy(shop, folder);
  {
    std::unique_ptr<data::Database> db = openAsWorker(file);
    BenchContext ctx(*db, shop.orgId);
    const Sample costs = timeOnce([&] { areas::inventory::refreshCosts(ctx); });
    std::printf("%-58s %10.3f ms (cpu %9.3f)\n", "stock cost cache brought up to date", costs.wall, costs.cpu);
    const std::string lastYearFrom = std::string(kLastDay).substr(0, 4) + "-01-01";
    for (const Report& report : reports()) {
      const auto builder = areas::money_reports::moneyReportBuilder(report.id);
      if (!builder) continue;
      for (const bool allTime : {false, true}) {
        areas::money_reports::MoneyQuery query;
        query.range = allTime ? areas::money_reports::ReportRange{} : areas::money_reports::ReportRange{lastYearFrom, kLastDay};
        query.extra = report.extra;
        const std::string low = allTime ? "0000-01-01" : lastYearFrom;
        const std::string high = allTime ? "9999-12-31" : kLastDay;
        std::size_t rows = 0;
        const Sample measured = median(kRuns, [&] { rows = (*builder)(ctx, query).rows.size(); });
        const Sample reference = median(kRuns, [&] { db->all(report.mainQuery, shop.orgId, low, high); });
        const std::string what = std::to_string(report.id) + " " + report.name + (allTime ? ", all time" : ", one year") +
                                 " (" + std::to_string(rows) + " rows)";
        print(what.c_str(), measured, reference);
      }
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
