// The money reports by their catalogue ids, for the report-query wrapper.
#include "areas/money_reports/services.hpp"

namespace vorn::areas::money_reports {

// Returns the builder without calling it, so looking up an id does no database work. An id not
// listed here gives nullopt, which the caller has to check before calling; a new money report can
// be reached through this lookup only once it has a case.
std::optional<ReportBuilder> moneyReportBuilder(int id) {
  switch (id) {
    case 5013: return plCogsReport;
    case 5014: return plStockReport;
    case 5015: return plPeriodicCogsReport;
    case 5016: return plPeriodicStockReport;
    case 5017: return plProductReport;
    case 5018: return plInvoiceReport;
    case 5019: return plCustomerReport;
    case 5020: return taxReport;
    case 5025: return expenseReport;
    case 5026: return commissionReport;
    case 5027: return paymentModeReport;
    case 5032: return plCategoryReport;
    case 5035: return taxSummaryReport;
    case 5036: return cashFlowReport;
    case 5043: return partnerSalesReport;
    default: return std::nullopt;
  }
}

}  // namespace vorn::areas::money_reports
