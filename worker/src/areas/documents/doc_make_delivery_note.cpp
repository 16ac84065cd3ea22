// docMakeDeliveryNote: a delivery note draft for part of an issued invoice. It carries
// quantities and rates only; the money stays on the invoice, so no taxes and no discount.
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/services.hpp"
#include "areas/documents/source_lines.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

// Loads and checks the invoice, matches the asked quantities against what linesLeft reports for
// delivery notes, then copies the chosen lines into a DraftInput and hands it to
// createDraftDocument, whose result it returns. The note keeps the invoice's id and each line the
// id of its invoice line, which ties the delivery back to its source.
std::string makeDeliveryNote(data::OperationContext& ctx, const std::string& invoiceId,
                             const std::optional<std::vector<ChosenLine>>& lines) {
  const data::Row invoice = sourceDocument(ctx, invoiceId);
  checkDeliverySource(invoice);
  // A missing list is passed on as an empty one; unlike makeDraftFromSource, it is not filled with
  // everything left.
  const std::map<std::string, data::Quantity> chosen =
      chosenLines(lines.value_or(std::vector<ChosenLine>{}), linesLeft(ctx, invoiceId, "delivery_note", "", true),
                  "The line does not belong to this invoice", "More than is left on the invoice");

  DraftInput note;
  note.type = "delivery_note";
  note.partyId = invoice.get<std::string>("party_id");
  note.issueDate = todayOf(ctx);
  note.discountLevel = "overall";
  note.sourceDocumentId = invoiceId;
  note.lines.emplace();
  for (const data::Row& line : ctx.db().all(
           "SELECT id, description, rate, product_id, unit FROM document_line WHERE document_id = ?1 ORDER BY line_no",
           invoiceId)) {
    auto taken = chosen.find(line.get<std::string>(0));
    // Walking the invoice's lines rather than the chosen map keeps the note in the invoice's line
    // order.
    if (taken == chosen.end()) continue;
    DraftInputLine noteLine;
    noteLine.description = line.get<std::string>(1);
    noteLine.qty = taken->second;
    noteLine.rate = line.get<std::int64_t>(2);
    // Sets a list that is present but empty, which differs from leaving the taxes unset.
    noteLine.taxIds.emplace();
    noteLine.sourceLineId = taken->first;
    noteLine.productId = line.get<std::optional<std::string>>(3);
    noteLine.unit = line.get<std::optional<std::string>>(4);
    note.lines->push_back(std::move(noteLine));
  }
  return createDraftDocument(ctx, note);
}

json docMakeDeliveryNote(Ctx& ctx, const DocMakeDeliveryNoteArgs& args) {
  return makeDeliveryNote(ctx, args.invoiceId, args.lines);
}

}  // namespace vorn::areas::documents
