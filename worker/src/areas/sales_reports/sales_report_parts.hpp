// The reports of the area, one builder each, as the dispatch (sales_reports.cpp) calls them.
// Runs on the data worker thread.
#pragma once

#include <vector>

#include "areas/report_frame/services.hpp"
#include "areas/sales_reports/report_readers.hpp"
#include "data/report_sheet.hpp"

namespace vorn::areas::sales_reports {

// 5002 and 5009.
report_frame::FilterSpec paymentReportSpec(data::OperationContext& ctx, Side side);
data::ReportDoc paymentReport(data::OperationContext& ctx, Side side, const ReportCall& call);
std::vector<report_frame::CompareItem> paymentReportItems(data::OperationContext& ctx, Side side,
                                                          const ReportCall& call);
// 5004 (clients), 5005 (products), 5028 (categories).
enum class TopOf { Clients, Products, Categories };
data::ReportDoc topFiveReport(data::OperationContext& ctx, TopOf of, const ReportCall& call);
// Basis points of the total for each amount: floors with the remainder handed to the largest
// fractions (so they add up to 10000) when none is negative; rounded when one is; all 0 when
// the total is not positive.
std::vector<std::int64_t> sharesOf(const std::vector<data::Money>& amounts);
// 5001.
data::ReportDoc ledgerReport(data::OperationContext& ctx, const ReportCall& call);
// 5006: by month, or by week with extra "by" = "week"; one client with extra "partyId".
data::ReportDoc historyReport(data::OperationContext& ctx, const ReportCall& call);
// 5008 and 5021.
data::ReportDoc detailedReport(data::OperationContext& ctx, Side side, const ReportCall& call);
// 5030.
data::ReportDoc collectionsReport(data::OperationContext& ctx, const ReportCall& call);
// 5034.
data::ReportDoc inactiveReport(data::OperationContext& ctx, const ReportCall& call);

// 5007: the limits are the saved firstUntil and secondUntil when both are whole days, the
// first at least 1 and the second larger; else 30 and 60.
struct AgingLimits {
  long long first;
  long long second;
};
AgingLimits agingLimits(const nlohmann::json& saved);
data::ReportDoc agingReport(data::OperationContext& ctx, const ReportCall& call);

// What is still owed on each issued invoice (or purchase, for suppliers) dated on or before
// `asOf`: total less the payments on it that stand, paid on or before `asOf`, less the
// credit allocations to it that stand. The one balance aging and the collections forecast
// both read.
struct OpenDocument {
  std::string id;
  std::string partyId;
  std::string issueDate;
  std::string dueDate;
  data::Money balance = 0;
};
std::vector<OpenDocument> openDocuments(data::OperationContext& ctx, const std::string& partyKind,
                                        const std::string& asOf, const ReportCall& call);

}  // namespace vorn::areas::sales_reports
