// The header of a saved document: the checks a save runs before anything is written, and
// the stored forms of its discount and texts.
#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "areas/documents/numbering.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

// Turns the optional parts of the input into the form the row stores. The text helpers it calls
// validate as they convert, so this can throw and belongs before any write.
StoredHeader storedHeader(const DocumentInput& input) {
  StoredHeader header;
  // Without an overall discount the kind stays unset and is bound as null by `documentRowParams`.
  if (input.overallDiscount) {
    header.discountKind = input.overallDiscount->kind == DiscountKind::kPercent ? "percent" : "amount";
    header.discountValue = input.overallDiscount->value.value;
  }
  header.customValues = customValuesText(input.customFields);
  header.signature = signatureText(input.signature);
  header.images = imagesText(input.images);
  // This must come before the description is trimmed: its length limit applies to the text as
  // typed, outer spaces included.
  checkImageOptions(input);
  if (input.imageDescription) {
    std::string trimmed(data::trimSpace(*input.imageDescription));
    if (!trimmed.empty()) header.imageDescription = std::move(trimmed);
  }
  return header;
}

// Binds by name, so the keys here must match the placeholders of the statement that uses them.
// Amounts come from `totals` and converted texts from `header`; the rest is taken from the input
// as it stands. Flags are bound as integers 0 or 1.
data::Named documentRowParams(data::OperationContext& ctx, const std::string& id, const DocumentInput& input,
                              const DocumentTotals& totals, const StoredHeader& header,
                              const std::optional<std::string>& by) {
  return data::Named{{"id", id},
              {"org", ctx.orgId()},
              {"type", input.type},
              {"party", input.partyId},
              {"issue", input.issueDate},
              {"due", data::toParam(input.dueDate)},
              {"pos", static_cast<std::int64_t>(input.isPos)},
              {"subtotal", totals.subtotal},
              {"discount", totals.discountTotal},
              {"taxable", totals.taxableTotal},
              {"inclusive", totals.inclusiveTaxTotal},
              {"exclusive", totals.exclusiveTaxTotal},
              {"withholding", totals.withholdingTotal},
              {"shipping", totals.shipping},
              {"adjustment", totals.adjustment},
              {"total", totals.total},
              {"level", input.itemLevel ? "item" : "overall"},
              {"dkind", data::toParam(header.discountKind)},
              {"dvalue", header.discountValue},
              {"note", data::toParam(input.note)},
              {"terms", data::toParam(input.terms)},
              {"head", data::toParam(input.headNote)},
              {"foot", data::toParam(input.footNote)},
              {"custom", data::toParam(header.customValues)},
              {"signature", data::toParam(header.signature)},
              {"images", data::toParam(header.images)},
              {"show", static_cast<std::int64_t>(input.imageShowOnPdf)},
              {"size", input.imageSize},
              {"description", data::toParam(header.imageDescription)},
              {"shipTo", data::toParam(input.shipTo)},
              {"hideShipTo", static_cast<std::int64_t>(input.hideShipTo)},
              {"planned", data::toParam(input.plannedNumber)},
              {"source", data::toParam(input.sourceDocumentId)},
              {"by", data::toParam(by)},
              {"now", ctx.now()}};
}

// Runs the checks and returns the totals computed with the taxes they resolved. Line values are
// checked first, because the source check adds up quantities and the totals multiply them.
DocumentTotals checkAndTotal(data::OperationContext& ctx, const DocumentInput& input, const std::string* self) {
  // The parsed date is not kept; the row stores the text as given.
  data::parseIsoDate(input.issueDate);
  checkLineValues(input);
  checkDocumentSource(ctx, input, self);
  // No previous state is passed, so an archived party is refused except on a return, and archived
  // products except on lines that continue a source line.
  std::vector<TotalsTax> taxes = checkDocumentReferences(ctx, input, nullptr);
  DocumentTotals totals = computeDocumentTotals(totalsInputOf(input, std::move(taxes)));
  // Comes last, so that a document refused by any check above never gets as far as its typed
  // number.
  if (input.plannedNumber) takeTypedNumber(ctx.db(), ctx.orgId(), input.type, *input.plannedNumber);
  return totals;
}

}  // namespace vorn::areas::documents
