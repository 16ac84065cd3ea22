#include "areas/documents/document_input.hpp"

#include <algorithm>
#include <regex>
#include <set>

#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::documents {

using data::DomainError;
using nlohmann::json;

namespace {

constexpr std::size_t kLabelMax = 40;
constexpr std::size_t kCustomValueMax = 100;
constexpr std::size_t kSignatureByMax = 60;
constexpr std::size_t kSignatureMax = 20000;
constexpr std::size_t kImageNameMax = 500;
constexpr std::size_t kImagesMax = 5;
constexpr std::size_t kImageDescriptionMax = 500;
constexpr std::size_t kSerialMax = 64;

[[noreturn]] void badShape(const std::string& what) { throw DomainError("document.invalid_input", what); }

// Trimmed; empty becomes null.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string trimmed(data::trimSpace(*value));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// The fields of one object of the input, each read by its shape; an absent or null field
// reads as its empty value, a field of another shape fails with "document.invalid_input".
class Fields {
 public:
  Fields(const json& object, const char* what) : object_(object) {
    if (!object.is_object()) badShape(std::string(what) + " is an object");
  }

  std::optional<std::string> optionalText(const char* key) const {
    const json* found = field(key);
    if (!found) return std::nullopt;
    if (!found->is_string()) badShape(std::string(key) + " is a text");
    return found->get<std::string>();
  }
  std::string text(const char* key) const { return optionalText(key).value_or(""); }
  bool boolean(const char* key, bool fallback) const {
    const json* found = field(key);
    if (!found) return fallback;
    if (!found->is_boolean()) badShape(std::string(key) + " is true or false");
    return found->get<bool>();
  }
  InputNumber number(const char* key) const {
    const json* found = field(key);
    return found ? InputNumber::fromJson(*found) : InputNumber::of(0);
  }
  std::vector<std::string> texts(const char* key) const {
    std::vector<std::string> list;
    for (const json& item : items(key)) {
      if (!item.is_string()) badShape(std::string(key) + " holds texts");
      list.push_back(item.get<std::string>());
    }
    return list;
  }
  std::vector<std::pair<std::string, InputNumber>> rates(const char* key) const {
    std::vector<std::pair<std::string, InputNumber>> list;
    const json* found = field(key);
    if (!found) return list;
    if (!found->is_object()) badShape(std::string(key) + " maps tax ids to rates");
    for (const auto& [id, rate] : found->items()) list.emplace_back(id, InputNumber::fromJson(rate));
    return list;
  }
  // The items of a list field; none when absent.
  const json& items(const char* key) const {
    static const json kNone = json::array();
    const json* found = field(key);
    if (!found) return kNone;
    if (!found->is_array()) badShape(std::string(key) + " is a list");
    return *found;
  }
  // The field when present and not null.
  const json* field(const char* key) const {
    auto found = object_.find(key);
    return found == object_.end() || found->is_null() ? nullptr : &*found;
  }
  // The field as given (null when absent), for the parts checked later by their own rules.
  json raw(const char* key) const { return object_.value(key, json()); }

 private:
  const json& object_;
};

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == count) return std::string(text.substr(0, i));
      ++seen;
    }
  }
  return std::string(text);
}

LineInput parseLine(const json& value) {
  const Fields in(value, "A line");
  LineInput line;
  line.lineId = in.optionalText("lineId");
  line.productId = in.optionalText("productId");
  line.description = in.text("description");
  line.unit = in.optionalText("unit");
  line.qty = in.number("qty");
  line.rate = in.number("rate");
  line.discount = discountFromJson(in.raw("discount"));
  line.taxIds = in.texts("taxIds");
  line.taxRates = in.rates("taxRates");
  line.sourceLineId = in.optionalText("sourceLineId");
  line.customFields = in.raw("customFields");
  line.serials = in.texts("serials");
  line.serialIds = in.texts("serialIds");
  for (const json& pick : in.items("batchPicks")) {
    const Fields picked(pick, "A batch pick");
    line.batchPicks.emplace_back(picked.text("batchId"), picked.number("qty"));
  }
  if (const json* batch = in.field("batch")) {
    const Fields received(*batch, "batch");
    line.batchNo = received.optionalText("batchNo");
    line.batchExpiryOn = received.optionalText("expiryOn");
    line.batchMadeOn = received.optionalText("madeOn");
  }
  line.buildId = in.optionalText("buildId");
  line.buildPartId = in.optionalText("buildPartId");
  line.cctvItemId = in.optionalText("cctvItemId");
  if (const json* technician = in.field("technician")) {
    const Fields named(*technician, "technician");
    line.staffId = named.optionalText("staffId");
    if (const json* commission = named.field("commission")) {
      const Fields promised(*commission, "commission");
      line.commission = Commission{promised.text("kind"), promised.number("value")};
    }
  }
  line.partnerId = in.optionalText("partnerId");
  return line;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

DocumentInput parseDocumentInput(const json& value) {
  const Fields in(value, "The document input");
  DocumentInput input;
  input.type = in.text("type");
  input.partyId = in.text("partyId");
  input.issueDate = in.text("issueDate");
  input.dueDate = in.optionalText("dueDate");
  input.isPos = in.boolean("isPos", false);
  const json level = in.raw("discountLevel");
  if (!level.is_null() && level != "overall" && level != "item") badShape("discountLevel is overall or item");
  input.itemLevel = level == "item";
  input.overallDiscount = discountFromJson(in.raw("overallDiscount"));
  input.shipping = in.number("shipping");
  input.adjustment = in.number("adjustment");
  input.taxRates = in.rates("taxRates");
  input.note = in.optionalText("note");
  input.terms = in.optionalText("terms");
  input.headNote = trimmedOrNull(in.optionalText("headNote"));
  input.footNote = trimmedOrNull(in.optionalText("footNote"));
  input.shipTo = trimmedOrNull(in.optionalText("shipTo"));
  input.hideShipTo = in.boolean("hideShipTo", false);
  input.plannedNumber = trimmedOrNull(in.optionalText("plannedNumber"));
  input.customFields = in.raw("customFields");
  input.signature = in.raw("signature");
  input.images = in.raw("images");
  input.imageShowOnPdf = in.boolean("imageShowOnPdf", true);
  input.imageSize = in.optionalText("imageSize").value_or("small");
  input.imageDescription = in.optionalText("imageDescription");
  input.sourceDocumentId = in.optionalText("sourceDocumentId");
  for (const json& line : in.items("lines")) input.lines.push_back(parseLine(line));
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

std::optional<std::string> customValuesText(const json& pairs) {
  if (pairs.is_null()) return std::nullopt;
  if (!pairs.is_array()) badShape("customFields is a list");
  json kept = json::array();
  for (const json& pair : pairs) {
    const Fields field(pair, "A custom value");
    const std::string label = firstCharacters(data::trimSpace(field.text("label")), kLabelMax);
    const std::string value(data::trimSpace(field.text("value")));
    if (label.empty() || value.empty()) continue;
    if (characterCount(value) > kCustomValueMax) {
      throw DomainError("custom_field.value_too_long", "The value is too long");
    }
    kept.push_back({{"label", label}, {"value", value}});
  }
  if (kept.empty()) return std::nullopt;
  return kept.dump();
}

std::optional<std::string> signatureText(const json& signature) {
  if (signature.is_null() || (signature.is_string() && signature.get<std::string>().empty())) return std::nullopt;
  auto invalid = [] { return DomainError("signature.invalid", "The signature is not valid"); };
  if (!signature.is_string()) throw invalid();
  const json parsed = json::parse(signature.get<std::string>(), nullptr, false);
  if (!parsed.is_object() || !parsed.contains("by") || !parsed["by"].is_string() || !parsed.contains("paths") ||
      !parsed["paths"].is_array()) {
    throw invalid();
  }
  static const std::regex kPath("^[MLZ0-9 .,-]+$");
  for (const json& path : parsed["paths"]) {
    if (!path.is_string() || !std::regex_match(path.get<std::string>(), kPath)) throw invalid();
  }
  if (parsed["paths"].empty()) return std::nullopt;
  const json stored = {{"by", firstCharacters(data::trimSpace(parsed["by"].get<std::string>()), kSignatureByMax)},
                       {"paths", parsed["paths"]}};
  std::string text = stored.dump();
  if (text.size() > kSignatureMax) throw DomainError("signature.too_large", "The signature is too large");
  return text;
}

std::optional<std::string> imagesText(const json& images) {
  if (images.is_null()) return std::nullopt;
  auto invalid = [] { return DomainError("images.invalid", "An image is not valid"); };
  if (!images.is_array()) throw invalid();
  json kept = json::array();
  std::set<std::string> seen;
  for (const json& name : images) {
    if (!name.is_string() || characterCount(name.get<std::string>()) > kImageNameMax) throw invalid();
    std::string trimmed(data::trimSpace(name.get<std::string>()));
    if (trimmed.empty() || !seen.insert(trimmed).second) continue;
    kept.push_back(trimmed);
  }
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
