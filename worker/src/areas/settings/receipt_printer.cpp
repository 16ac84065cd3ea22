// This PC's receipt printer: one JSON text under the device key "desktopReceipt". Every field
// is read on its own and falls back to its default when missing or out of shape, so a text an
// older build or a hand edit left behind never stops a print. Saving stores exactly the
// fourteen fields as read, in their fixed order. A device setting: any user may save it.
#include <array>

#include "areas/settings/operations.generated.hpp"
#include "areas/settings/settings_catalogue.hpp"

namespace vorn::areas::settings {

using nlohmann::json;
using orderedJson = nlohmann::ordered_json;

namespace {

constexpr std::size_t kPrinterNameMax = 220;
constexpr std::size_t kPortNameMax = 40;

// A trimmed name of 1 to `max` characters, else null: a longer name is not cut, since a
// cut name would name some other printer.
orderedJson receiptNameOrNull(const json& value, std::size_t max) {
  if (!value.is_string()) return nullptr;
  const std::string& text = value.get_ref<const std::string&>();
  const char* blanks = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return nullptr;
  const std::string trimmed = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  if (pageLength(trimmed) > max) return nullptr;
  return trimmed;
}

template <std::size_t N>
std::string receiptWordOf(const json& value, const std::array<const char*, N>& words) {
  if (value.is_string())
    for (const char* word : words)
      if (value.get_ref<const std::string&>() == word) return word;
  return words[0];
}

// An integer among `allowed` (given as a JSON number without a fraction), else the first.
template <std::size_t N>
int receiptNumberOf(const json& value, const std::array<int, N>& allowed) {
  if (value.is_number()) {
    const double n = value.get<double>();
    for (int candidate : allowed)
      if (n == candidate) return candidate;
  }
  return allowed[0];
}

// Levels 1 to 10; the three words of older builds stand for 6, 8 and 10.
int receiptDarknessOf(const json& value) {
  if (value.is_string()) {
    const std::string& word = value.get_ref<const std::string&>();
    if (word == "light") return 6;
    if (word == "normal") return 8;
    if (word == "dark") return 10;
    return 8;
  }
  if (value.is_number()) {
    const double n = value.get<double>();
    for (int level = 1; level <= 10; ++level)
      if (n == level) return level;
  }
  return 8;
}

bool receiptFlagOf(const json& value, bool fallback) { return value.is_boolean() ? value.get<bool>() : fallback; }

orderedJson readReceiptPrinter(const json& stored) {
  const json record = stored.is_object() ? stored : json::object();
  auto field = [&](const char* key) { return record.value(key, json()); };
  orderedJson out = orderedJson::object();
  out["connection"] = receiptWordOf(field("connection"), std::array{"page", "raw", "serial"});
  out["printer"] = receiptNameOrNull(field("printer"), kPrinterNameMax);
  out["port"] = receiptNameOrNull(field("port"), kPortNameMax);
  out["baud"] = receiptNumberOf(field("baud"), std::array{9600, 19200, 38400, 57600, 115200});
  out["paper"] = receiptNumberOf(field("paper"), std::array{80, 58});
  out["mode"] = receiptWordOf(field("mode"), std::array{"picture", "text"});
  out["codePage"] = receiptWordOf(field("codePage"), std::array{"cp858", "cp437", "cp1252"});
  out["cut"] = receiptFlagOf(field("cut"), true);
  out["drawer"] = receiptFlagOf(field("drawer"), false);
  out["copies"] = receiptNumberOf(field("copies"), std::array{1, 2, 3});
  out["speed"] = receiptWordOf(field("speed"), std::array{"normal", "slow", "slower"});
  out["darkness"] = receiptDarknessOf(field("darkness"));
  out["render"] = receiptWordOf(field("render"), std::array{"smooth", "sharp", "basic"});
  out["always"] = receiptFlagOf(field("always"), false);
  return out;
}

}  // namespace

nlohmann::json receiptPrinter(Ctx& ctx, const ReceiptPrinterArgs&) {
  return readDeviceJson(ctx, "desktopReceipt", readReceiptPrinter);
}

nlohmann::json saveReceiptPrinter(Ctx& ctx, const SaveReceiptPrinterArgs& args) {
  json given = json::object();
  putGiven(given, "connection", args.connection);
  putGiven(given, "printer", args.printer);
  putGiven(given, "port", args.port);
  putGiven(given, "baud", args.baud);
  putGiven(given, "paper", args.paper);
  putGiven(given, "mode", args.mode);
  putGiven(given, "codePage", args.codePage);
  putGiven(given, "cut", args.cut);
  putGiven(given, "drawer", args.drawer);
  putGiven(given, "copies", args.copies);
  putGiven(given, "speed", args.speed);
  putGiven(given, "darkness", args.darkness);
  putGiven(given, "render", args.render);
  putGiven(given, "always", args.always);
  return saveDeviceJson(ctx, "desktopReceipt", given, readReceiptPrinter);
}

}  // namespace vorn::areas::settings
