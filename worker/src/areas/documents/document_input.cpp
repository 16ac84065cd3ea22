/*
 * Turns document input, arriving as JSON or as a typed draft, into the `DocumentInput` that the
 * checks and totals work on, and its free-form parts into the text that is stored. JSON is first
 * held against the shape declared by `createDraft`, then read into a `DraftInput`, which
 * `documentInputOf` maps field by field. `totalsInputOf` later picks out what the totals need,
 * together with taxes resolved elsewhere. The text helpers trim, drop blanks and enforce limits,
 * and return null when nothing is left to store.
 */
#include "areas/documents/document_input.hpp"

#include <algorithm>
#include <regex>
#include <set>
#include <stdexcept>

#include "areas/documents/operations.generated.hpp"
#include "areas/documents/services.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using nlohmann::json;

namespace {

// These limits count characters, not bytes, except `kSignatureMax`, which is compared with the
// byte size of the stored JSON, and `kImagesMax`, which counts images.
constexpr std::size_t kLabelMax = 40;
constexpr std::size_t kCustomValueMax = 100;
constexpr std::size_t kSignatureByMax = 60;
constexpr std::size_t kSignatureMax = 20000;
constexpr std::size_t kImageNameMax = 500;
constexpr std::size_t kImagesMax = 5;
constexpr std::size_t kImageDescriptionMax = 500;
constexpr std::size_t kSerialMax = 64;

// Trimmed; empty becomes null.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string trimmed(data::trimSpace(*value));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only the others start one. For "añb"
    // with a count of 2 the cut falls at "b", after 3 bytes. Cutting inside "ñ" would leave
    // invalid UTF-8, on which `json::dump` throws.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == count) return std::string(text.substr(0, i));
      ++seen;
    }
  }
  return std::string(text);
}

// The stored discount of a checked discount value: percent in basis points or an amount.
std::optional<Discount> discountOf(const std::optional<json>& value) {
  return value ? discountFromJson(*value) : std::nullopt;
}

// The list comes out sorted by id, the order of the map; absent rates give an empty list.
std::vector<std::pair<std::string, InputNumber>> ratesOf(const std::optional<std::map<std::string, std::int64_t>>& rates) {
  std::vector<std::pair<std::string, InputNumber>> list;
  if (!rates) return list;
  for (const auto& [id, rate] : *rates) list.emplace_back(id, InputNumber::of(rate));
  return list;
}

// Absent lists become empty ones, so later code can loop without testing for them. Batch and
// technician details are flattened into the line and stay unset when the draft has none.
LineInput lineOf(const DraftInputLine& in) {
  LineInput line;
  line.lineId = in.lineId;
  line.productId = in.productId;
  line.description = in.description;
  line.unit = in.unit;
  line.qty = InputNumber::of(in.qty);
  line.rate = InputNumber::of(in.rate);
  line.discount = discountOf(in.discount);
  line.taxIds = in.taxIds.value_or(std::vector<std::string>{});
  line.taxRates = ratesOf(in.taxRates);
  line.sourceLineId = in.sourceLineId;
  line.customFields = in.customFields;
  line.serials = in.serials.value_or(std::vector<std::string>{});
  line.serialIds = in.serialIds.value_or(std::vector<std::string>{});
  if (in.batchPicks) {
    for (const auto& pick : *in.batchPicks) line.batchPicks.emplace_back(pick.batchId, InputNumber::of(pick.qty));
  }
  if (in.batch) {
    line.batchNo = in.batch->batchNo;
    line.batchExpiryOn = in.batch->expiryOn;
    line.batchMadeOn = in.batch->madeOn;
  }
  line.buildId = in.buildId;
  line.buildPartId = in.buildPartId;
  line.cctvItemId = in.cctvItemId;
  if (in.technician) {
    line.staffId = in.technician->staffId;
    if (in.technician->commission) {
      line.commission = Commission{in.technician->commission->kind, InputNumber::of(in.technician->commission->value)};
    }
  }
  line.partnerId = in.partnerId;
  return line;
}

// The shape createDraft declares for its input, as the catalogue wrote it: the one reader of
// a document input that reaches the worker as JSON.
const json& draftInputShape() {
  // Built on the first call and kept for the life of the process. If the shape is not found the
  // throw leaves it unset, and the next call searches again.
  static const json shape = [] {
    for (const data::Operation& operation : area().operations) {
      if (operation.name != "createDraft") continue;
      for (const json& field : operation.argsShape.value().at("f")) {
        if (field.at("n") == "input") return field.at("t");
      }
    }
    throw std::logic_error("createDraft declares no input");
  }();
  return shape;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

DraftInput draftInputOf(const json& value) {
  // The shape check has to run before the read, which relies on the fields being there with the
  // right types.
  data::requireArgs(draftInputShape(), value);
  return data::shapeRead<DraftInput>(value);
}

DocumentInput documentInputOf(const DraftInput& in) {
  DocumentInput input;
  // A missing type becomes an empty string here and is not refused at this point.
  input.type = in.type.value_or("");
  input.partyId = in.partyId;
  input.issueDate = in.issueDate;
  input.dueDate = in.dueDate;
  input.isPos = in.isPos.value_or(false);
  // Any level other than "item" is taken as a discount on the whole document.
  input.itemLevel = in.discountLevel == "item";
  input.overallDiscount = discountOf(in.overallDiscount);
  input.shipping = InputNumber::of(in.shipping);
  input.adjustment = InputNumber::of(in.adjustment);
  input.taxRates = ratesOf(in.taxRates);
  input.note = in.note;
  input.terms = in.terms;
  // These texts are trimmed and become null when blank, whereas note and terms above stay as
  // typed.
  input.headNote = trimmedOrNull(in.headNote);
  input.footNote = trimmedOrNull(in.footNote);
  input.shipTo = trimmedOrNull(in.shipTo);
  input.hideShipTo = in.hideShipTo;
  input.plannedNumber = trimmedOrNull(in.plannedNumber);
  input.customFields = in.customFields;
  input.signature = in.signature;
  input.images = in.images;
  input.imageShowOnPdf = in.imageShowOnPdf;
  input.imageSize = in.imageSize;
  input.imageDescription = in.imageDescription;
  input.sourceDocumentId = in.sourceDocumentId;
  if (in.lines) {
    for (const DraftInputLine& line : *in.lines) input.lines.push_back(lineOf(line));
  }
  return input;
}

TotalsInput totalsInputOf(const DocumentInput& input, std::vector<TotalsTax> taxes) {
  TotalsInput totals;
  totals.lines.reserve(input.lines.size());
  for (const LineInput& line : input.lines) {
    totals.lines.push_back({line.rate, line.qty, line.taxIds, line.taxRates, line.discount});
  }
  totals.taxes = std::move(taxes);
  totals.itemLevel = input.itemLevel;
  totals.overallDiscount = input.overallDiscount;
  totals.shipping = input.shipping;
  totals.adjustment = input.adjustment;
  return totals;
}

std::optional<std::string> customValuesText(const std::optional<std::vector<CustomValue>>& pairs) {
  if (!pairs) return std::nullopt;
  json kept = json::array();
  for (const CustomValue& pair : *pairs) {
    // An overlong label is cut to 40 characters without complaint, but an overlong value is
    // refused below. A pair with a blank side is dropped first, so its value is never measured.
    const std::string label = firstCharacters(data::trimSpace(pair.label), kLabelMax);
    const std::string value(data::trimSpace(pair.value));
    if (label.empty() || value.empty()) continue;
    if (characterCount(value) > kCustomValueMax) {
      throw DomainError("custom_field.value_too_long", "The value is too long");
    }
    kept.push_back({{"label", label}, {"value", value}});
  }
  if (kept.empty()) return std::nullopt;
  return kept.dump();
}

std::optional<std::string> signatureText(const std::optional<std::string>& signature) {
  if (!signature || signature->empty()) return std::nullopt;
  auto invalid = [] { return DomainError("signature.invalid", "The signature is not valid"); };
  // With exceptions turned off, malformed JSON yields a discarded value that is not an object, so
  // it ends in the same `signature.invalid` error.
  const json parsed = json::parse(*signature, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("by") || !parsed["by"].is_string() || !parsed.contains("paths") ||
      !parsed["paths"].is_array()) {
    throw invalid();
  }
  // Paths may hold only M, L, Z, digits, spaces, dots, commas and minus signs: "M1 2L3 4" passes,
  // while an empty string or any other letter is refused.
  static const std::regex kPath("^[MLZ0-9 .,-]+$");
  for (const json& path : parsed["paths"]) {
    if (!path.is_string() || !std::regex_match(path.get<std::string>(), kPath)) throw invalid();
  }
  if (parsed["paths"].empty()) return std::nullopt;
  // Rebuilding the object keeps only `by` and `paths`; other keys in the input are not stored.
  const json stored = {{"by", firstCharacters(data::trimSpace(parsed["by"].get<std::string>()), kSignatureByMax)},
                       {"paths", parsed["paths"]}};
  std::string text = stored.dump();
  if (text.size() > kSignatureMax) throw DomainError("signature.too_large", "The signature is too large");
  return text;
}

std::optional<std::string> imagesText(const std::optional<std::vector<std::string>>& images) {
  if (!images) return std::nullopt;
  auto invalid = [] { return DomainError("images.invalid", "An image is not valid"); };
  json kept = json::array();
  std::set<std::string> seen;
  for (const std::string& name : *images) {
    // Measured before trimming, so outer spaces count towards the limit.
    if (characterCount(name) > kImageNameMax) throw invalid();
    std::string trimmed(data::trimSpace(name));
    if (trimmed.empty() || !seen.insert(trimmed).second) continue;
    kept.push_back(trimmed);
  }
  // Checked after blanks and repeats are dropped: six names of which two are equal still pass.
  if (kept.size() > kImagesMax) throw DomainError("images.too_many", "At most 5 images can be attached");
  if (kept.empty()) return std::nullopt;
  return kept.dump();
}

void checkImageOptions(const DocumentInput& input) {
  if (input.imageSize != "small" && input.imageSize != "medium" && input.imageSize != "large") {
    throw DomainError("images.invalid_size", "The image size is not valid");
  }
  if (input.imageDescription && characterCount(*input.imageDescription) > kImageDescriptionMax) {
    throw DomainError("images.description_too_long", "The description is longer than 500 characters");
  }
}

std::string normalizeCodeText(std::string_view text) { return data::singleSpaced(data::trimSpace(text)); }

std::optional<std::string> pendingSerialsText(const std::vector<std::string>& serials) {
  json kept = json::array();
  std::set<std::string> keys;
  for (const std::string& typed : serials) {
    const std::string serial = normalizeCodeText(typed);
    if (serial.empty()) continue;
    if (characterCount(serial) > kSerialMax) {
      throw DomainError("serial.too_long", "A serial number is at most 64 characters",
                        firstCharacters(serial, 24));
    }
    // Repeats are found by the folded form, but the list keeps the serial as normalized from what
    // was typed.
    if (!keys.insert(data::foldName(serial)).second) {
      throw DomainError("serial.duplicate", "A serial number is typed twice on the line",
                        kept.empty() ? serial : kept.front().get<std::string>());
    }
    kept.push_back(serial);
  }
  if (kept.empty()) return std::nullopt;
  return kept.dump();
}

}  // namespace vorn::areas::documents
