// What the area above the report areas uses of the sales and purchase reports: the report
// of an id when it is one of this area's (5001, 5002, 5004 to 5009, 5021, 5028, 5030,
// 5034), its filter dialog and its comparison items. Runs on the data worker thread
// inside the caller's transaction.
#pragma once

#include <optional>
#include <vector>

#include "areas/report_frame/services.hpp"
#include "data/operation_context.hpp"
#include "data/report_sheet.hpp"

namespace vorn::areas::sales_reports {

// The document of the call's report; none when the id is not one of this area's.
std::optional<data::ReportDoc> salesReport(data::OperationContext& ctx, const report_frame::ReportCall& call);
// The filter dialog of 5002 and 5009; none for the area's other ids and any other.
std::optional<report_frame::FilterSpec> salesReportSpec(data::OperationContext& ctx, int id);
// The figures a comparison sets side by side; empty when the report has none.
std::vector<report_frame::CompareItem> salesCompareItems(data::OperationContext& ctx,
                                                         const report_frame::ReportCall& call);

}  // namespace vorn::areas::sales_reports
