// docConvertible: what is left of each line of an issued estimate or order to carry into
// its invoice or purchase. Drafts of the target count too, so two drafts cannot both take
// the same units.
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/source_lines.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

json docConvertible(Ctx& ctx, const DocConvertibleArgs& args) {
  const data::Row source = sourceDocument(ctx, args.id);
  checkConversionSource(source);
  json rows = json::array();
  for (const LineLeft& line :
       linesLeft(ctx, source.get<std::string>("id"), conversionTarget(source.get<std::string>("type")), "", true)) {
    rows.push_back({{"lineId", line.lineId},
                    {"description", line.description},
                    {"unit", line.unit ? json(*line.unit) : json()},
                    {"rate", line.rate},
                    {"service", line.service},
                    {"sourceQty", line.qty},
                    {"convertedQty", line.counted},
                    {"remainingQty", line.remaining()}});
  }
  return rows;
}

}  // namespace vorn::areas::documents
