// The area's reports by id (services.hpp).
#include "areas/sales_reports/sales_report_parts.hpp"
#include "areas/sales_reports/services.hpp"

namespace vorn::areas::sales_reports {

// Chooses the builder by report number; the sales and purchase versions of a report share one
// builder and differ in the side passed. An id not listed gives nullopt rather than an error,
// leaving the refusal to the caller.
std::optional<data::ReportDoc> salesReport(data::OperationContext& ctx, const ReportCall& call) {
  switch (call.id) {
    case 5001: return ledgerReport(ctx, call);
    case 5002: return paymentReport(ctx, Side::Sales, call);
    case 5009: return paymentReport(ctx, Side::Purchase, call);
    case 5004: return topFiveReport(ctx, TopOf::Clients, call);
    case 5005: return topFiveReport(ctx, TopOf::Products, call);
    case 5028: return topFiveReport(ctx, TopOf::Categories, call);
    case 5006: return historyReport(ctx, call);
    case 5007: return agingReport(ctx, call);
    case 5008: return detailedReport(ctx, Side::Sales, call);
    case 5021: return detailedReport(ctx, Side::Purchase, call);
    case 5030: return collectionsReport(ctx, call);
    case 5034: return inactiveReport(ctx, call);
    default: return std::nullopt;
  }
}

// Only the two payment reports have a filter dialog. A report such as 5030 can be run and still
// give nullopt here.
std::optional<report_frame::FilterSpec> salesReportSpec(data::OperationContext& ctx, int id) {
  if (id == 5002) return paymentReportSpec(ctx, Side::Sales);
  if (id == 5009) return paymentReportSpec(ctx, Side::Purchase);
  return std::nullopt;
}

// Reports without a period comparison give an empty list. The ids here match those in
// salesReportSpec.
std::vector<report_frame::CompareItem> salesCompareItems(data::OperationContext& ctx, const ReportCall& call) {
  if (call.id == 5002) return paymentReportItems(ctx, Side::Sales, call);
  if (call.id == 5009) return paymentReportItems(ctx, Side::Purchase, call);
  return {};
}

}  // namespace vorn::areas::sales_reports
