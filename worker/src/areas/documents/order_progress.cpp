// orderProgressStatus: how far an estimate or order has been carried into issued invoices
// (purchases for a purchase order), or the status marked by hand.
#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/services.hpp"
#include "areas/documents/source_lines.hpp"

namespace vorn::areas::documents {

std::string orderProgressStatus(data::OperationContext& ctx, const std::string& id) {
  const data::Row doc = sourceDocument(ctx, id);
  const std::string type = doc.get<std::string>("type");
  const std::string status = doc.get<std::string>("status");
  Carried carried;
  const std::string_view target = conversionTarget(type);
  if (status == "issued" && !target.empty()) {
    // Drafts of the target hold units back from another conversion but are not progress.
    carried.all = true;
    for (const LineLeft& line : linesLeft(ctx, id, target, "", false)) {
      carried.any = carried.any || line.counted > 0;
      if (line.counted < line.qty) carried.all = false;
    }
    carried.partial = !carried.all;
  }
  return progressOf(type, status, doc.get<std::optional<std::string>>("manual_status"), carried);
}

}  // namespace vorn::areas::documents
