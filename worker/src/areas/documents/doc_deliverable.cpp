// docDeliverable: what is left of each line of an issued invoice to deliver, counting the
// delivery notes already made of it, drafts included.
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/source_lines.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

json docDeliverable(Ctx& ctx, const DocDeliverableArgs& args) {
  const data::Row source = sourceDocument(ctx, args.id);
  checkDeliverySource(source);
  json rows = json::array();
  for (const LineLeft& line : linesLeft(ctx, source.get<std::string>("id"), "delivery_note", "", true)) {
    rows.push_back({{"lineId", line.lineId},
                    {"description", line.description},
                    {"unit", line.unit ? json(*line.unit) : json()},
                    {"rate", line.rate},
                    {"service", line.service},
                    {"invoicedQty", line.qty},
                    {"deliveredQty", line.counted},
                    {"remainingQty", line.remaining()}});
  }
  return rows;
}

}  // namespace vorn::areas::documents
