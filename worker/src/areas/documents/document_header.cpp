// The header of a saved document: the checks a save runs before anything is written, and
// the stored forms of its discount and texts.
#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/drafts.hpp"
#include "areas/documents/numbering.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

StoredHeader storedHeader(const DocumentInput& input) {
  StoredHeader header;
  if (input.overallDiscount) {
    header.discountKind = input.overallDiscount->kind == DiscountKind::kPercent ? "percent" : "amount";
    header.discountValue = input.overallDiscount->value.value;
  }
  header.customValues = customValuesText(input.customFields);
  header.signature = signatureText(input.signature);
  header.images = imagesText(input.images);
  checkImageOptions(input);
  if (input.imageDescription) {
    std::string trimmed(data::trimSpace(*input.imageDescription));
    if (!trimmed.empty()) header.imageDescription = std::move(trimmed);
  }
  return header;
}

DocumentTotals checkAndTotal(const DocScope& scope, const DocumentInput& input, const std::string* self) {
  data::parseIsoDate(input.issueDate);
  checkLineValues(input);
  checkDocumentSource(scope, input, self);
  std::vector<TotalsTax> taxes = checkDocumentReferences(scope, input, nullptr);
  DocumentTotals totals = computeDocumentTotals(totalsInputOf(input, std::move(taxes)));
  if (input.plannedNumber) takeTypedNumber(scope.db, scope.orgId, input.type, *input.plannedNumber);
  return totals;
}

}  // namespace vorn::areas::documents
