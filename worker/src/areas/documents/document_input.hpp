// The document input that the draft operations take (the declared DraftInput, as the page's
// draft model sends it) in the form the drafts work with, and the rules for its header
// texts: custom values, signature, pictures and serial and batch texts. Reading checks
// shapes only; the business checks are the drafts' own. Pure functions, safe on any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "areas/documents/document_totals.hpp"
#include "areas/documents/shapes.generated.hpp"

namespace vorn::areas::documents {

struct Commission {
  std::string kind;  // "percent" or "amount"
  InputNumber value;
};

struct LineInput {
  std::optional<std::string> lineId;
  std::optional<std::string> productId;
  std::string description;
  std::optional<std::string> unit;
  InputNumber qty;
  InputNumber rate;
  std::optional<Discount> discount;
  std::vector<std::string> taxIds;
  std::vector<std::pair<std::string, InputNumber>> taxRates;
  std::optional<std::string> sourceLineId;
  std::optional<std::vector<CustomValue>> customFields;
  std::vector<std::string> serials;    // purchases: typed
  std::vector<std::string> serialIds;  // other kinds: chosen
  std::vector<std::pair<std::string, InputNumber>> batchPicks;
  std::optional<std::string> batchNo;
  std::optional<std::string> batchExpiryOn;
  std::optional<std::string> batchMadeOn;
  std::optional<std::string> buildId;
  std::optional<std::string> buildPartId;
  std::optional<std::string> cctvItemId;
  std::optional<std::string> staffId;
  std::optional<Commission> commission;
  std::optional<std::string> partnerId;
};

struct DocumentInput {
  std::string type;
  std::string partyId;
  std::string issueDate;
  std::optional<std::string> dueDate;
  bool isPos = false;
  bool itemLevel = false;
  std::optional<Discount> overallDiscount;
  InputNumber shipping;
  InputNumber adjustment;
  std::vector<std::pair<std::string, InputNumber>> taxRates;
  std::optional<std::string> note;
  std::optional<std::string> terms;
  std::optional<std::string> headNote;
  std::optional<std::string> footNote;
  std::optional<std::string> shipTo;
  bool hideShipTo = false;
  std::optional<std::string> plannedNumber;
  std::optional<std::vector<CustomValue>> customFields;
  std::optional<std::string> signature;
  std::optional<std::vector<std::string>> images;
  bool imageShowOnPdf = true;
  std::string imageSize = "small";
  std::optional<std::string> imageDescription;
  std::optional<std::string> sourceDocumentId;
  std::vector<LineInput> lines;
};

// The input as the drafts work with it.
DocumentInput documentInputOf(const DraftInput& draft);

// The totals input of a document input and its tax set.
TotalsInput totalsInputOf(const DocumentInput& input, std::vector<TotalsTax> taxes);

// The stored forms of the header texts (null when nothing is kept), or their refusals.
std::optional<std::string> customValuesText(const std::optional<std::vector<CustomValue>>& pairs);
std::optional<std::string> signatureText(const std::optional<std::string>& signature);
std::optional<std::string> imagesText(const std::optional<std::vector<std::string>>& images);
void checkImageOptions(const DocumentInput& input);

// White-space runs made one space, then trimmed.
std::string normalizeCodeText(std::string_view text);
// The typed serial numbers of a purchase line as stored, null when none.
std::optional<std::string> pendingSerialsText(const std::vector<std::string>& serials);

// The length of a text in characters (code points of its UTF-8).
std::size_t characterCount(std::string_view text);

}  // namespace vorn::areas::documents
