// This PC's page printers: one JSON text under the device key "desktopPrinters", read field
// by field like the receipt printer (a field out of shape takes its default, text that is
// not an object gives every default). A device setting: any user may save it.
#include <string_view>

#include "areas/settings/operations.generated.hpp"
#include "areas/settings/settings_catalogue.hpp"

namespace vorn::areas::settings {

using nlohmann::json;
using orderedJson = nlohmann::ordered_json;

namespace {

constexpr std::size_t kPagePrinterNameMax = 220;
constexpr int kPageCopiesMax = 5;

// A trimmed name of 1 to 220 characters, else null (ask with the print dialog).
orderedJson pagePrinterOrNull(const json& value) {
  if (!value.is_string()) return nullptr;
  const std::string& text = value.get_ref<const std::string&>();
  const char* blanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return nullptr;
  const std::string trimmed = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  if (pageLength(trimmed) > kPagePrinterNameMax) return nullptr;
  return trimmed;
}

std::string pageWordOf(const json& value, std::initializer_list<std::string_view> words) {
  if (value.is_string())
    for (std::string_view word : words)
      if (value.get_ref<const std::string&>() == word) return std::string(word);
  return std::string(*words.begin());
}

orderedJson readDesktopPrinters(const json& stored) {
  const json record = stored.is_object() ? stored : json::object();
  auto field = [&](const char* key) { return record.value(key, json()); };
  orderedJson out = orderedJson::object();
  out["invoicePrinter"] = pagePrinterOrNull(field("invoicePrinter"));
  out["invoicePaper"] = pageWordOf(field("invoicePaper"), {"A4", "A5", "Letter"});
  out["receiptPrinter"] = pagePrinterOrNull(field("receiptPrinter"));
  out["receiptRoll"] = pageWordOf(field("receiptRoll"), {"T80", "T58"});
  int copies = 1;
  if (const json given = field("copies"); given.is_number())
    for (int n = 1; n <= kPageCopiesMax; ++n)
      if (given.get<double>() == n) copies = n;
  out["copies"] = copies;
  const json after = field("printAfterSave");
  out["printAfterSave"] = after.is_boolean() && after.get<bool>();
  return out;
}

}  // namespace

nlohmann::json desktopPrinters(Ctx& ctx, const DesktopPrintersArgs&) {
  return readDeviceJson(ctx, "desktopPrinters", readDesktopPrinters);
}

nlohmann::json saveDesktopPrinters(Ctx& ctx, const SaveDesktopPrintersArgs& args) {
  json given = json::object();
  putGiven(given, "invoicePrinter", args.invoicePrinter);
  putGiven(given, "invoicePaper", args.invoicePaper);
  putGiven(given, "receiptPrinter", args.receiptPrinter);
  putGiven(given, "receiptRoll", args.receiptRoll);
  putGiven(given, "copies", args.copies);
  putGiven(given, "printAfterSave", args.printAfterSave);
  return saveDeviceJson(ctx, "desktopPrinters", given, readDesktopPrinters);
}

}  // namespace vorn::areas::settings
