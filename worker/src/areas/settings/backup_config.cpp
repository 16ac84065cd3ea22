// This PC's backup settings: one JSON text under the device key "desktopBackup". Reading is
// forgiving (anything out of shape reads as its default); saving refuses what reading would
// have had to change, so what is stored reads back as it was saved. A device setting: any
// user of this PC may save it, as the device write allows.
#include <cmath>

#include "areas/settings/operations.generated.hpp"
#include "areas/settings/settings_catalogue.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::settings {

using nlohmann::json;
using ordered = nlohmann::ordered_json;

namespace {

constexpr std::size_t kFolderMax = 400;
constexpr std::size_t kIdMax = 200;
constexpr std::size_t kLabelMax = 60;
constexpr std::size_t kDrivesMax = 3;
constexpr std::size_t kTextMax = 4000;

// The first `max` characters (code points) of a UTF-8 text.
std::string firstChars(const std::string& text, std::size_t max) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == max) return text.substr(0, i);
    ++count;
  }
  return text;
}

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// A text field: blank reads as null, a longer text is cut.
ordered textOrNull(const json& value, std::size_t max) {
  if (!value.is_string()) return nullptr;
  const std::string& text = value.get_ref<const std::string&>();
  if (blank(text)) return nullptr;
  return firstChars(text, max);
}

bool hexOf(const std::string& text, std::size_t length, bool lowerOnly) {
  if (text.size() != length) return false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool lower = c >= 'a' && c <= 'f';
    const bool upper = c >= 'A' && c <= 'F';
    if (!digit && !lower && !(upper && !lowerOnly)) return false;
  }
  return true;
}

std::string upperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

ordered drivesOf(const json& value) {
  ordered drives = ordered::array();
  if (!value.is_array()) return drives;
  for (const json& entry : value) {
    if (drives.size() == kDrivesMax) break;
    if (!entry.is_object()) continue;
    const json serial = entry.value("serial", json());
    const json marker = entry.value("markerId", json());
    if (!serial.is_string() || !hexOf(serial.get<std::string>(), 8, false)) continue;
    if (!marker.is_string() || !hexOf(marker.get<std::string>(), 32, true)) continue;
    const std::string upper = upperCase(serial.get<std::string>());
    bool repeated = false;
    for (const ordered& kept : drives) repeated = repeated || kept["serial"] == upper;
    if (repeated) continue;
    const json label = entry.value("label", json());
    const json size = entry.value("size", json());
    double bytes = 0;
    if (size.is_number()) {
      const double n = size.get<double>();
      if (std::isfinite(n) && n >= 0) bytes = std::floor(n);
    }
    ordered drive = ordered::object();
    drive["serial"] = upper;
    drive["label"] = label.is_string() ? firstChars(label.get<std::string>(), kLabelMax) : std::string();
    if (bytes <= 9007199254740991.0) drive["size"] = static_cast<std::int64_t>(bytes);
    else drive["size"] = bytes;
    drive["markerId"] = marker.get<std::string>();
    drives.push_back(std::move(drive));
  }
  return drives;
}

// The settings record from a parsed value, by the reading rules; not an object reads as
// every default.
ordered readConfig(const json& stored) {
  const json record = stored.is_object() ? stored : json::object();
  ordered config = ordered::object();
  config["folder"] = textOrNull(record.value("folder", json()), kFolderMax);
  config["driveOn"] = record.value("driveOn", json()) == json(true);
  const json every = record.value("driveEvery", json());
  config["driveEvery"] = every.is_number() && every.get<double>() == 7 ? 7 : 3;
  config["driveEmail"] = textOrNull(record.value("driveEmail", json()), kIdMax);
  const json ids = record.value("driveFolderIds", json());
  ordered folderIds = ordered::object();
  folderIds["top"] = ids.is_object() ? textOrNull(ids.value("top", json()), kIdMax) : ordered();
  folderIds["pc"] = ids.is_object() ? textOrNull(ids.value("pc", json()), kIdMax) : ordered();
  config["driveFolderIds"] = std::move(folderIds);
  config["usb"] = drivesOf(record.value("usb", json()));
  return config;
}

json storedConfig(Ctx& ctx) {
  const json settings = readSettings(ctx.db(), ctx.orgId());
  const std::string text = settings.value("desktopBackup", std::string());
  return json::parse(text, nullptr, false);
}

// A given text that reading had to change (blank, or cut) cannot be stored as given.
bool changedByReading(const json& given, const ordered& read) {
  if (!given.is_string()) return false;
  return !read.is_string() || read.get<std::string>() != given.get<std::string>();
}

const json& member(const json& record, const char* key) {
  static const json none;
  return record.is_object() && record.contains(key) ? record[key] : none;
}

[[noreturn]] void tooLarge() {
  throw data::DomainError("backup.config_too_large", "The backup settings are too large to save.");
}

}  // namespace

nlohmann::json backupConfig(Ctx& ctx, const Args&) {
  return json::parse(readConfig(storedConfig(ctx)).dump());
}

nlohmann::json saveBackupConfig(Ctx& ctx, const Args& args) {
  const json& usb = member(args, "usb");
  if (usb.is_array() && usb.size() > kDrivesMax)
    throw data::DomainError("backup.usb_max", "Up to 3 USB drives can be chosen.");
  const ordered config = readConfig(args);
  const json& ids = member(args, "driveFolderIds");
  if (changedByReading(member(args, "folder"), config["folder"]) ||
      changedByReading(member(args, "driveEmail"), config["driveEmail"]) ||
      changedByReading(member(ids, "top"), config["driveFolderIds"]["top"]) ||
      changedByReading(member(ids, "pc"), config["driveFolderIds"]["pc"]))
    tooLarge();
  const std::string text = config.dump();
  if (pageLength(text) > kTextMax) tooLarge();
  deviceWrite(ctx, json{{"desktopBackup", text}});
  return json::parse(text);
}

}  // namespace vorn::areas::settings
