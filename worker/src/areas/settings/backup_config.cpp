// This PC's backup settings: one JSON text under the device key "desktopBackup". Reading is
// forgiving (anything out of shape reads as its default); saving refuses what reading would
// have had to change, so what is stored reads back as it was saved. A device setting: any
// user of this PC may save it, as the device write allows.
#include <cmath>

#include "areas/settings/operations.generated.hpp"
#include "areas/settings/settings_catalogue.hpp"
#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::settings {

using nlohmann::json;
using orderedJson = nlohmann::ordered_json;

namespace {

// The limits of the reading rules. Folder, ids and label are counted in code points; the e-mail
// shares the limit of the ids. The last limit is for the whole record as JSON text.
constexpr std::size_t kBackupFolderMax = 400;
constexpr std::size_t kBackupIdMax = 200;
constexpr std::size_t kDriveLabelMax = 60;
constexpr std::size_t kBackupDrivesMax = 3;
constexpr std::size_t kBackupTextMax = 4000;

// An empty text counts as blank too, since nothing is found in it.
bool blankText(const std::string& text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

// A text field: blank reads as null, a longer text is cut.
orderedJson backupTextOrNull(const json& value, std::size_t max) {
  if (!value.is_string()) return nullptr;
  const std::string& text = value.get_ref<const std::string&>();
  // Blankness only decides between null and text: a kept text is not trimmed, so " a " keeps its
  // spaces.
  if (blankText(text)) return nullptr;
  return data::firstCodePoints(text, max);
}

// The length must match exactly, neither shorter nor longer. With lowerOnly set, A to F are
// refused as well.
bool hexDigitsOf(const std::string& text, std::size_t length, bool lowerOnly) {
  if (text.size() != length) return false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool lower = c >= 'a' && c <= 'f';
    const bool upper = c >= 'A' && c <= 'F';
    if (!digit && !lower && !(upper && !lowerOnly)) return false;
  }
  return true;
}

// Serials are kept in one case so that the same drive typed in two ways compares equal.
std::string upperSerial(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Keeps at most three well-formed drives in the order given. An entry with a bad serial or marker
// is dropped whole, while a bad label or size only falls back to an empty text or 0.
orderedJson backupDrivesOf(const json& value) {
  orderedJson drives = orderedJson::array();
  if (!value.is_array()) return drives;
  for (const json& entry : value) {
    // The count is of drives kept, so dropped entries use up no place.
    if (drives.size() == kBackupDrivesMax) break;
    // This check has to come first, because value() throws on anything but an object.
    if (!entry.is_object()) continue;
    const json serial = entry.value("serial", json());
    const json marker = entry.value("markerId", json());
    if (!serial.is_string() || !hexDigitsOf(serial.get<std::string>(), 8, false)) continue;
    if (!marker.is_string() || !hexDigitsOf(marker.get<std::string>(), 32, true)) continue;
    const std::string upper = upperSerial(serial.get<std::string>());
    bool repeated = false;
    // The first entry of a serial wins: after "1a2b3c4d" a later "1A2B3C4D" is skipped, whatever
    // its label or marker.
    for (const orderedJson& kept : drives) repeated = repeated || kept["serial"] == upper;
    if (repeated) continue;
    const json label = entry.value("label", json());
    const json size = entry.value("size", json());
    double bytes = 0;
    if (size.is_number()) {
      const double n = size.get<double>();
      // Fractions are cut, so 12.9 becomes 12; a negative size stays 0.
      if (std::isfinite(n) && n >= 0) bytes = std::floor(n);
    }
    orderedJson drive = orderedJson::object();
    drive["serial"] = upper;
    drive["label"] = label.is_string() ? data::firstCodePoints(label.get<std::string>(), kDriveLabelMax) : std::string();
    // Up to 2^53 - 1 a double holds each whole number exactly, so the size is stored as an
    // integer. A larger one stays a double, since converting a value beyond the 64-bit range would
    // be undefined.
    if (bytes <= 9007199254740991.0) drive["size"] = static_cast<std::int64_t>(bytes);
    else drive["size"] = bytes;
    drive["markerId"] = marker.get<std::string>();
    drives.push_back(std::move(drive));
  }
  return drives;
}

// The settings record from a parsed value, by the reading rules; not an object reads as
// every default.
orderedJson readBackupConfig(const json& stored) {
  const json record = stored.is_object() ? stored : json::object();
  orderedJson config = orderedJson::object();
  config["folder"] = backupTextOrNull(record.value("folder", json()), kBackupFolderMax);
  // Only a JSON true turns this on; the text "true" or the number 1 reads as false.
  config["driveOn"] = record.value("driveOn", json()) == json(true);
  const json every = record.value("driveEvery", json());
  // Two values are possible: 7 when the number given is 7, otherwise 3.
  config["driveEvery"] = every.is_number() && every.get<double>() == 7 ? 7 : 3;
  config["driveEmail"] = backupTextOrNull(record.value("driveEmail", json()), kBackupIdMax);
  const json ids = record.value("driveFolderIds", json());
  orderedJson folderIds = orderedJson::object();
  folderIds["top"] = ids.is_object() ? backupTextOrNull(ids.value("top", json()), kBackupIdMax) : orderedJson();
  folderIds["pc"] = ids.is_object() ? backupTextOrNull(ids.value("pc", json()), kBackupIdMax) : orderedJson();
  config["driveFolderIds"] = std::move(folderIds);
  config["usb"] = backupDrivesOf(record.value("usb", json()));
  return config;
}

// Parsing is told not to throw: a text that is not JSON comes back as a discarded value, which
// readBackupConfig then treats like any other non-object.
json storedBackupConfig(Ctx& ctx) {
  const json settings = readSettings(ctx.db(), ctx.orgId());
  const std::string text = settings.value("desktopBackup", std::string());
  return json::parse(text, nullptr, false);
}

// A given text that reading had to change (blank, or cut) cannot be stored as given.
bool changedByBackupReading(const json& given, const orderedJson& read) {
  // An absent or null field was not given as text, so its null reading is no change.
  if (!given.is_string()) return false;
  return !read.is_string() || read.get<std::string>() != given.get<std::string>();
}

// Returns a reference into the record, or to a shared null, so the record must outlive it. The
// contains check is needed because a const record must not be indexed by a missing key.
const json& backupMember(const json& record, const char* key) {
  static const json none;
  return record.is_object() && record.contains(key) ? record[key] : none;
}

[[noreturn]] void backupTooLarge() {
  throw data::DomainError("backup.config_too_large", "The backup settings are too large to save.");
}

}  // namespace

// Dumping and parsing again turns the ordered record into the plain JSON type that is returned.
nlohmann::json backupConfig(Ctx& ctx, const BackupConfigArgs&) {
  return json::parse(readBackupConfig(storedBackupConfig(ctx)).dump());
}

namespace {

// The given record as the reading rules take it: only the fields the page gave.
json givenBackupConfig(const SaveBackupConfigArgs& args) {
  // A field not given stays out and later reads as its default. A save therefore replaces the
  // whole record and does not merge with the stored one.
  json given = json::object();
  putGiven(given, "folder", args.folder);
  putGiven(given, "driveOn", args.driveOn);
  putGiven(given, "driveEvery", args.driveEvery);
  putGiven(given, "driveEmail", args.driveEmail);
  if (args.driveFolderIds) {
    json ids = json::object();
    putGiven(ids, "top", args.driveFolderIds->top);
    putGiven(ids, "pc", args.driveFolderIds->pc);
    given["driveFolderIds"] = ids;
  }
  if (args.usb) {
    json drives = json::array();
    for (const SaveBackupConfigArgsUsbItem& drive : *args.usb) {
      json entry = {{"serial", drive.serial}, {"markerId", drive.markerId}};
      putGiven(entry, "label", drive.label);
      putGiven(entry, "size", drive.size);
      drives.push_back(std::move(entry));
    }
    given["usb"] = std::move(drives);
  }
  return given;
}

}  // namespace

// Checks come first and the write last, so a refused save leaves the stored text as it was.
nlohmann::json saveBackupConfig(Ctx& ctx, const SaveBackupConfigArgs& saved) {
  const json args = givenBackupConfig(saved);
  const json& usb = backupMember(args, "usb");
  // This has to look at the drives as given: reading stops at three and would silently drop the
  // fourth.
  if (usb.is_array() && usb.size() > kBackupDrivesMax)
    throw data::DomainError("backup.usb_max", "Up to 3 USB drives can be chosen.");
  const orderedJson config = readBackupConfig(args);
  const json& ids = backupMember(args, "driveFolderIds");
  // Only these four texts are compared. A drive's serial may change, as "aaaaaaaa" to "AAAAAAAA",
  // and the caller sees that in the returned record.
  if (changedByBackupReading(backupMember(args, "folder"), config["folder"]) ||
      changedByBackupReading(backupMember(args, "driveEmail"), config["driveEmail"]) ||
      changedByBackupReading(backupMember(ids, "top"), config["driveFolderIds"]["top"]) ||
      changedByBackupReading(backupMember(ids, "pc"), config["driveFolderIds"]["pc"]))
    backupTooLarge();
  const std::string text = config.dump();
  // Fields within their own limits can still make too long a text, because JSON escaping lengthens
  // some characters: 400 control characters take 2,400.
  if (pageLength(text) > kBackupTextMax) backupTooLarge();
  deviceWrite(ctx, json{{"desktopBackup", text}});
  // The answer is parsed from the very text that was stored.
  return json::parse(text);
}

}  // namespace vorn::areas::settings
