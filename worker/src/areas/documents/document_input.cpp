#include "areas/documents/document_input.hpp"

#include <unicode/unistr.h>

#include <algorithm>
#include <regex>
#include <set>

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

std::optional<std::string> optionalText(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) badShape(std::string(key) + " is a text");
  return found->get<std::string>();
}

std::string text(const json& object, const char* key) { return optionalText(object, key).value_or(""); }

// Trimmed; empty becomes null.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string trimmed(data::trimSpace(*value));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool boolean(const json& object, const char* key, bool fallback) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return fallback;
  if (!found->is_boolean()) badShape(std::string(key) + " is true or false");
  return found->get<bool>();
}

InputNumber number(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return InputNumber::of(0);
  return InputNumber::fromJson(*found);
}

std::vector<std::string> texts(const json& object, const char* key) {
  std::vector<std::string> list;
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return list;
  if (!found->is_array()) badShape(std::string(key) + " is a list");
  for (const json& item : *found) {
    if (!item.is_string()) badShape(std::string(key) + " holds texts");
    list.push_back(item.get<std::string>());
  }
  return list;
}

std::vector<std::pair<std::string, InputNumber>> rates(const json& object, const char* key) {
  std::vector<std::pair<std::string, InputNumber>> list;
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return list;
  if (!found->is_object()) badShape(std::string(key) + " maps tax ids to rates");
  for (const auto& [id, rate] : found->items()) list.emplace_back(id, InputNumber::fromJson(rate));
  return list;
}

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

std::string caseFolded(const std::string& text) {
  std::string folded;
  icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(folded);
  return folded;
}

LineInput parseLine(const json& value) {
  if (!value.is_object()) badShape("A line is an object");
  LineInput line;
  line.lineId = optionalText(value, "lineId");
  line.productId = optionalText(value, "productId");
  line.description = text(value, "description");
  line.unit = optionalText(value, "unit");
  line.qty = number(value, "qty");
  line.rate = number(value, "rate");
  line.discount = discountFromJson(value.value("discount", json()));
  line.taxIds = texts(value, "taxIds");
  line.taxRates = rates(value, "taxRates");
  line.sourceLineId = optionalText(value, "sourceLineId");
  line.customFields = value.value("customFields", json());
  line.serials = texts(value, "serials");
  line.serialIds = texts(value, "serialIds");
  if (auto picks = value.find("batchPicks"); picks != value.end() && !picks->is_null()) {
    if (!picks->is_array()) badShape("batchPicks is a list");
    for (const json& pick : *picks) {
      if (!pick.is_object()) badShape("A batch pick is an object");
      line.batchPicks.emplace_back(text(pick, "batchId"), number(pick, "qty"));
    }
  }
  if (auto batch = value.find("batch"); batch != value.end() && !batch->is_null()) {
    if (!batch->is_object()) badShape("batch is an object");
    line.batchNo = optionalText(*batch, "batchNo");
    line.batchExpiryOn = optionalText(*batch, "expiryOn");
    line.batchMadeOn = optionalText(*batch, "madeOn");
  }
  line.buildId = optionalText(value, "buildId");
  line.buildPartId = optionalText(value, "buildPartId");
  line.cctvItemId = optionalText(value, "cctvItemId");
  if (auto technician = value.find("technician"); technician != value.end() && !technician->is_null()) {
    if (!technician->is_object()) badShape("technician is an object");
    line.staffId = optionalText(*technician, "staffId");
    if (auto commission = technician->find("commission"); commission != technician->end() && !commission->is_null()) {
      if (!commission->is_object()) badShape("commission is an object");
      line.commission = Commission{text(*commission, "kind"), number(*commission, "value")};
    }
  }
  line.partnerId = optionalText(value, "partnerId");
  return line;
}

}  // namespace

std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

DocumentInput parseDocumentInput(const json& value) {
  if (!value.is_object()) badShape("The document input is an object");
  DocumentInput input;
  input.type = text(value, "type");
  input.partyId = text(value, "partyId");
  input.issueDate = text(value, "issueDate");
  input.dueDate = optionalText(value, "dueDate");
  input.isPos = boolean(value, "isPos", false);
  const std::string level = value.value("discountLevel", json("overall")).is_string()
                                ? value.value("discountLevel", std::string("overall"))
                                : std::string("?");
  if (level != "overall" && level != "item") badShape("discountLevel is overall or item");
  input.itemLevel = level == "item";
  input.overallDiscount = discountFromJson(value.value("overallDiscount", json()));
  input.shipping = number(value, "shipping");
  input.adjustment = number(value, "adjustment");
  input.taxRates = rates(value, "taxRates");
  input.note = optionalText(value, "note");
  input.terms = optionalText(value, "terms");
  input.headNote = trimmedOrNull(optionalText(value, "headNote"));
  input.footNote = trimmedOrNull(optionalText(value, "footNote"));
  input.shipTo = trimmedOrNull(optionalText(value, "shipTo"));
  input.hideShipTo = boolean(value, "hideShipTo", false);
  input.plannedNumber = trimmedOrNull(optionalText(value, "plannedNumber"));
  input.customFields = value.value("customFields", json());
  input.signature = value.value("signature", json());
  input.images = value.value("images", json());
  input.imageShowOnPdf = boolean(value, "imageShowOnPdf", true);
  const json size = value.value("imageSize", json());
  if (!size.is_null() && !size.is_string()) badShape("imageSize is a text");
  input.imageSize = size.is_null() ? "small" : size.get<std::string>();
  input.imageDescription = optionalText(value, "imageDescription");
  input.sourceDocumentId = optionalText(value, "sourceDocumentId");
  if (auto lines = value.find("lines"); lines != value.end() && !lines->is_null()) {
    if (!lines->is_array()) badShape("lines is a list");
    for (const json& line : *lines) input.lines.push_back(parseLine(line));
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

std::optional<std::string> customValuesText(const json& pairs) {
  if (pairs.is_null()) return std::nullopt;
  if (!pairs.is_array()) badShape("customFields is a list");
  json kept = json::array();
  for (const json& pair : pairs) {
    if (!pair.is_object()) badShape("A custom value is an object");
    const std::string label = firstCharacters(data::trimSpace(text(pair, "label")), kLabelMax);
    const std::string value(data::trimSpace(text(pair, "value")));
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

std::string normalizeCodeText(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : data::trimSpace(text)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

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
    if (!keys.insert(caseFolded(serial)).second) {
      throw DomainError("serial.duplicate", "A serial number is typed twice on the line",
                        kept.empty() ? serial : kept.front().get<std::string>());
    }
    kept.push_back(serial);
  }
  if (kept.empty()) return std::nullopt;
  return kept.dump();
}

}  // namespace vorn::areas::documents
