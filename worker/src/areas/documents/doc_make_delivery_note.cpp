// docMakeDeliveryNote: a delivery note draft for part of an issued invoice. It carries
// quantities and rates only; the money stays on the invoice, so no taxes and no discount.
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/services.hpp"
#include "areas/documents/source_lines.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

std::string makeDeliveryNote(data::OperationContext& ctx, const std::string& invoiceId, const json& lines) {
  const data::Row invoice = sourceDocument(ctx, invoiceId);
  checkDeliverySource(invoice);
  const std::map<std::string, data::Quantity> chosen =
      chosenLines(lines, linesLeft(ctx, invoiceId, "delivery_note", "", true),
                  "The line does not belong to this invoice", "More than is left on the invoice");

  json noteLines = json::array();
  for (const data::Row& line : ctx.db().all(
           "SELECT id, description, rate, product_id, unit FROM document_line WHERE document_id = ?1 ORDER BY line_no",
           invoiceId)) {
    auto taken = chosen.find(line.get<std::string>(0));
    if (taken == chosen.end()) continue;
    json noteLine = {{"description", line.get<std::string>(1)},
                     {"qty", taken->second},
                     {"rate", line.get<std::int64_t>(2)},
                     {"taxIds", json::array()},
                     {"sourceLineId", taken->first}};
    if (auto product = line.get<std::optional<std::string>>(3)) noteLine["productId"] = *product;
    if (auto unit = line.get<std::optional<std::string>>(4)) noteLine["unit"] = *unit;
    noteLines.push_back(std::move(noteLine));
  }
  return createDraftDocument(ctx, {{"type", "delivery_note"},
                                   {"partyId", invoice.get<std::string>("party_id")},
                                   {"issueDate", todayOf(ctx)},
                                   {"discountLevel", "overall"},
                                   {"sourceDocumentId", invoiceId},
                                   {"lines", noteLines}});
}

json docMakeDeliveryNote(Ctx& ctx, const Args& args) {
  return makeDeliveryNote(ctx, args.at("invoiceId").get<std::string>(), args.value("lines", json()));
}

}  // namespace vorn::areas::documents
