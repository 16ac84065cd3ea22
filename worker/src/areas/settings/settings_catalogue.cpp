/*
 * Defines every shop setting with its kind, default and limits, and does the reading and writing
 * of the one JSON text in the organization row that holds them. Reading is forgiving:
 * settingsFromText walks the catalogue and replaces whatever is missing or invalid. Writing is
 * strict: writeSettings refuses an unknown key or bad value before touching the row. Both rely on
 * validValue, so they agree on what is valid. shopWrite and deviceWrite wrap the write step in a
 * transaction with their own rule on who may change what, and the device JSON helpers build on
 * deviceWrite.
 */
#include "areas/settings/settings_catalogue.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

namespace {

// `max` is counted by pageLength after trimming, not in bytes.
SettingKey text(std::string_view key, std::string_view value, long long max) {
  return {key, SettingKind::kText, json(std::string(value)), {}, 0, max, 0};
}
// The default is not checked against `values`, so it has to be one of them: reading hands it out
// as it stands.
SettingKey choice(std::string_view key, std::string_view value,
                  std::vector<std::string_view> values) {
  return {key, SettingKind::kEnum, json(std::string(value)), std::move(values), 0, 0, 0};
}
SettingKey flag(std::string_view key, bool value) {
  return {key, SettingKind::kBool, json(value), {}, 0, 0, 0};
}
SettingKey whole(std::string_view key, long long value, long long min, long long max) {
  return {key, SettingKind::kInt, json(value), {}, min, max, 0};
}
// `min` and `max` bound each item, `maxItems` the length of the list.
SettingKey wholes(std::string_view key, json value, long long min, long long max,
                  std::size_t maxItems) {
  return {key, SettingKind::kInts, std::move(value), {}, min, max, maxItems};
}
SettingKey dates(std::string_view key, std::size_t maxItems) {
  return {key, SettingKind::kDates, json::array(), {}, 0, 0, maxItems};
}

// Accepts a whole number written with a fraction part, so 7.0 gives 7 while 7.5 gives nothing.
std::optional<long long> wholeNumber(const json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    // The bound is 2 to the power 53, beyond which a double no longer holds every whole number. It
    // also keeps the cast below within range.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9007199254740992.0) {
      return static_cast<long long>(d);
    }
  }
  return std::nullopt;
}

// Turns the parser's DomainError into a plain no; any other exception still passes through.
bool isIsoDay(const json& value) {
  if (!value.is_string()) return false;
  try {
    data::parseIsoDate(value.get_ref<const std::string&>());
    return true;
  } catch (const data::DomainError&) {
    return false;
  }
}

// Text that does not parse, or parses to something other than an object, counts as no settings at
// all, so reading continues with defaults.
json storedObject(std::string_view stored) {
  json parsed = json::parse(stored, nullptr, /*allow_exceptions=*/false);
  return parsed.is_object() ? parsed : json::object();
}

std::string storedText(data::Database& db, const std::string& orgId) {
  auto row = db.get("SELECT settings FROM organization WHERE id = ?1", orgId);
  // A missing row is an error and not an empty text, since defaults would otherwise hide a wrong
  // organization id.
  if (!row) {
    throw data::DomainError("organization.not_found", "Organisation " + orgId + " not found");
  }
  return row->get<std::string>(0);
}

}  // namespace

const std::vector<SettingKey>& settingsCatalogue() {
  // Built on first use and never changed afterwards, so references and pointers into it stay
  // valid. An entry added here is at once accepted by writeSettings and answered by
  // settingsFromText. A key taken out disappears from answers, though a value already stored under
  // it stays in the text.
  static const std::vector<SettingKey> catalogue = {
    text("taxIdLabel", "", 30),
    text("fieldLabels", "", 3000),
    choice("currencyFormat", "symbol", {"symbol", "text"}),
    choice("numberFormat", "comma3", {"comma3", "comma2", "dot3", "dot2", "space3"}),
    choice("dateFormat", "DD-MM-YYYY", {"DD-MM-YYYY", "MM-DD-YYYY"}),
    choice("invoiceApproach", "step", {"step", "single", "ask"}),
    choice("defaultOverdue", "none", {"none", "7", "10", "15", "30", "45", "60", "90"}),
    choice("defaultExpiry", "none", {"none", "7", "10", "15", "30", "45", "60", "90"}),
    flag("saveToContacts", true),
    flag("contactsAsked", false),
    flag("showTotalQty", false),
    flag("paidDatewise", true),
    choice("outstandingMode", "off", {"off", "asOnDate", "atPrinting"}),
    flag("showAmountInWords", false),
    choice("amountWordFormat", "millions", {"millions", "lakhs"}),
    text("amountWordMajor", "", 30),
    text("amountWordMinor", "", 30),
    flag("groupByCategory", false),
    flag("invoiceImagePdf", true),
    flag("estimateImagePdf", true),
    flag("warrantyOnBill", true),
    flag("pdfInBuiltViewer", false),
    flag("hideShipTo", false),
    choice("shopType", "general", {"general", "grocery", "clothing", "hardware", "computer", "mobile"}),
    text("productFields", "", 600),
    flag("buildsEnabled", false),
    text("buildWarranty", "", 20),
    flag("repairsEnabled", false),
    text("repairTechnicianId", "", 40),
    text("repairTermsEn", "We shall not be held responsible for any equipment entrusted to us that remains uncollected after 30 days.", 600),
    text("repairTermsSi", "", 600),
    flag("cctvEnabled", false),
    whole("warrantyExpiryDays", 7, 1, 365),
    flag("inventoryEnabled", true),
    flag("lowStockAlerts", true),
    choice("autoInventory", "yes", {"yes", "no", "ask"}),
    choice("inventoryValuation", "average", {"average", "fifo"}),
    whole("batchExpiryDays", 30, 1, 365),
    choice("batchExpiredSale", "warn", {"block", "warn"}),
    flag("batchOnBill", false),
    flag("partnerFollowsLots", false),
    flag("paymentModeEnabled", true),
    choice("payStart", "amount", {"amount", "bills"}),
    flag("deliveryNoteEnabled", true),
    flag("deliveryShowRate", true),
    flag("creditNoteEnabled", true),
    flag("commissionEnabled", true),
    choice("commissionMethod", "selling", {"selling", "discounted"}),
    flag("productCategories", true),
    flag("clientCategories", false),
    flag("reorderEnabled", true),
    choice("discountLevel", "overall", {"overall", "item"}),
    flag("reportColorPrint", false),
    choice("reportPageSize", "A4", {"A4", "Letter", "Legal"}),
    choice("printer", "thermal", {"normal", "thermal", "ask"}),
    flag("bankShowOnEstimate", true),
    text("bankPayableTo", "", 80),
    text("bankOther", "", 300),
    choice("homeLayout", "modern", {"summary", "tabbed", "old", "modern"}),
    text("homeWidgets", "", 300),
    text("monthlyTarget", "", 15),
    text("homeTabs", "", 300),
    choice("language", "en", {"en"}),
    choice("themeMode", "system", {"system", "light", "dark"}),
    flag("remindersEnabled", true),
    flag("remindersAsked", false),
    whole("remindersDigestHour", 9, 0, 23),
    flag("remindersQuiet", true),
    whole("remindersQuietFrom", 22, 0, 23),
    whole("remindersQuietTo", 7, 0, 23),
    flag("remindersDetails", false),
    whole("remindersDueLead", 1, 0, 7),
    flag("remindersReceivable", true),
    flag("remindersPayable", true),
    flag("remindersFollowUp", false),
    text("remindersFollowUpMin", "", 15),
    flag("remindersLowStock", true),
    flag("remindersWarranty", true),
    flag("remindersBatchExpiry", true),
    flag("remindersRecurring", true),
    choice("remindersBackup", "weekly", {"off", "weekly", "monthly"}),
    flag("remindersClosing", false),
    whole("remindersClosingHour", 20, 0, 23),
    text("remindersLastBackup", "", 10),
    text("remindersLowNotified", "", 3000),
    text("reportFavourites", "", 300),
    text("reportPrefs", "", 4000),
    text("reportPresets", "", 12000),
    wholes("payrollOffWeekdays", json::array({0}), 0, 6, 7),
    dates("payrollHolidays", 400),
    text("desktopPrinters", "", 4000),
    text("desktopBackup", "", 4000),
    text("desktopLabels", "", 60000),
    text("desktopReceipt", "", 4000),

  };
  return catalogue;
}

// Null means the key is unknown, which writeSettings turns into "settings.unknown".
const SettingKey* findSetting(std::string_view key) {
  for (const SettingKey& entry : settingsCatalogue())
    if (entry.key == key) return &entry;
  return nullptr;
}

// Looks at the prefix alone. A "desktop" name that is not in the catalogue passes here and is
// refused later by writeSettings.
bool isDeviceSetting(std::string_view key) { return key.starts_with("desktop"); }

// Wider than isDeviceSetting: it covers those keys and more. Because of the prefix tests, a new
// key starting with "report" or "reminders" joins without an edit here.
bool isLocalSetting(std::string_view key) {
  static const std::set<std::string_view> kKeys = {
      "themeMode", "language",       "printer",        "pdfInBuiltViewer", "homeLayout",
      "homeWidgets", "homeTabs",     "contactsAsked",  "saveToContacts"};
  return kKeys.contains(key) || key.starts_with("reminders") || key.starts_with("report") ||
         key.starts_with("desktop");
}

// Counts UTF-16 units in UTF-8 text, the way a browser measures a string. Continuation bytes are
// skipped and a lead byte from 0xF0 up counts twice, so a two-byte "é" is 1 and a four-byte emoji
// is 2.
std::size_t pageLength(std::string_view text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Answers the value in the form to be stored, or nothing when it breaks the key's rules. Text
// comes back trimmed and whole numbers as integers; the other scalar kinds and dates come back as
// given.
std::optional<json> validValue(const SettingKey& key, const json& value) {
  switch (key.kind) {
    case SettingKind::kText: {
      if (!value.is_string()) return std::nullopt;
      // Trimmed before measuring, so surrounding blanks do not use up the allowed length.
      std::string trimmed = data::trimText(value.get<std::string>());
      if (pageLength(trimmed) > static_cast<std::size_t>(key.max)) return std::nullopt;
      return json(trimmed);
    }
    case SettingKind::kEnum: {
      if (!value.is_string()) return std::nullopt;
      const auto& text = value.get_ref<const std::string&>();
      if (std::find(key.values.begin(), key.values.end(), text) == key.values.end())
        return std::nullopt;
      return value;
    }
    case SettingKind::kBool:
      if (!value.is_boolean()) return std::nullopt;
      return value;
    case SettingKind::kInt: {
      auto n = wholeNumber(value);
      if (!n || *n < key.min || *n > key.max) return std::nullopt;
      return json(*n);
    }
    case SettingKind::kInts: {
      if (!value.is_array() || value.size() > key.maxItems) return std::nullopt;
      json out = json::array();
      std::set<long long> seen;
      for (const json& item : value) {
        auto n = wholeNumber(item);
        // A repeated number refuses the whole list and is not dropped: with limits 0 to 6, [0, 6]
        // passes and [0, 0] does not. Callers that want to tolerate repeats must remove them
        // first.
        if (!n || *n < key.min || *n > key.max || !seen.insert(*n).second) return std::nullopt;
        out.push_back(*n);
      }
      return out;
    }
    case SettingKind::kDates: {
      if (!value.is_array() || value.size() > key.maxItems) return std::nullopt;
      std::set<std::string> seen;
      for (const json& item : value) {
        // Repeats are refused as above, and the order given is kept; nothing is sorted here.
        if (!isIsoDay(item) || !seen.insert(item.get<std::string>()).second) return std::nullopt;
      }
      return value;
    }
  }
  return std::nullopt;
}

// Answers exactly the catalogue's keys. Each is judged alone, so one bad value costs only its own
// setting.
json settingsFromText(std::string_view stored) {
  const json object = storedObject(stored);
  json out = json::object();
  for (const SettingKey& entry : settingsCatalogue()) {
    const std::string key(entry.key);
    auto found = object.find(key);
    std::optional<json> value;
    if (found != object.end()) value = validValue(entry, *found);
    // A stored text is taken as it is stored; only its validity is checked.
    if (value && entry.kind == SettingKind::kText) value = *found;
    out[key] = value ? *value : entry.defaultValue;
  }
  return out;
}

json readSettings(data::Database& db, const std::string& orgId) {
  return settingsFromText(storedText(db, orgId));
}

// Reads the stored text, changes it and writes it back, so it belongs inside a transaction, and it
// asks no permission itself. All checks run before the UPDATE, so one bad entry means none of the
// patch is stored.
json writeSettings(data::OperationContext& ctx, const json& patch) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  // Starts from the stored object and not from readSettings, so defaults are not written into the
  // text and keys outside the patch stay as they are.
  json object = storedObject(storedText(db, orgId));
  if (patch.is_object()) {
    for (const auto& [key, given] : patch.items()) {
      const SettingKey* entry = findSetting(key);
      if (entry == nullptr) throw data::DomainError("settings.unknown", "Unknown setting: " + key);
      // Must come before validValue, which would accept all seven distinct days 0 to 6 because the
      // list may hold seven items.
      if (key == "payrollOffWeekdays" && given.is_array() && given.size() >= 7) {
        throw data::DomainError("payroll.off_days_invalid", "Choose up to six off days");
      }
      auto value = validValue(*entry, given);
      if (!value) throw data::DomainError("settings.invalid", "Invalid value for " + key);
      object[key] = *value;
    }
  }
  const std::string text = object.dump();
  db.run("UPDATE organization SET settings = ?2, updated_at = ?3, version = version + 1 WHERE id = ?1",
         orgId, text, ctx.now());
  // Parses the text just written, which gives the caller the defaults too without a second query.
  return settingsFromText(text);
}

json shopWrite(data::OperationContext& ctx, const json& patch) {
  return ctx.db().transaction([&] {
    // Asked before the settings are read or changed, so a refusal leaves nothing to undo.
    ctx.requirePermission("settings.manage");
    return writeSettings(ctx, patch);
  });
}

json deviceWrite(data::OperationContext& ctx, const json& patch) {
  return ctx.db().transaction([&] {
    json remaining = json::object();
    const json current = readSettings(ctx.db(), ctx.orgId());
    if (patch.is_object()) {
      for (const auto& [key, given] : patch.items()) {
        // Runs before the comparison below, so a key of another kind is refused even when its
        // value would not change.
        if (!isDeviceSetting(key)) {
          throw data::DomainError("settings.not_device_setting",
                                  "Not a setting of this device: " + key);
        }
        // validValue stores text trimmed, so the comparison must trim as well; otherwise " x "
        // would count as a change to a stored "x" every time.
        json compared = given.is_string() ? json(data::trimText(given.get<std::string>())) : given;
        auto found = current.find(key);
        // `current` has defaults filled in, so giving the default for a key never stored is
        // dropped too.
        if (found != current.end() && *found == compared) continue;
        remaining[key] = given;
      }
    }
    // writeSettings raises the row's version even for an empty patch, so an unchanged save has to
    // stop here.
    if (remaining.empty()) return current;
    return writeSettings(ctx, remaining);
  });
}

// `read` must cope with a discarded value, which is what unparsable text becomes here. The trip
// through dump turns the reader's ordered object into plain JSON.
json readDeviceJson(data::OperationContext& ctx, const std::string& key, DeviceJsonReader read) {
  const json settings = readSettings(ctx.db(), ctx.orgId());
  const json stored = json::parse(settings.value(key, std::string()), nullptr, false);
  return json::parse(read(stored).dump());
}

// Stores what the reader makes of `given`, so copies 9 on a receipt printer is saved as 1. The
// earlier text is not merged in: a field left out goes back to its default. The reader's fixed
// field order gives equal settings equal text, which lets deviceWrite recognise a repeated save. A
// text over the key's length is refused with "settings.invalid".
json saveDeviceJson(data::OperationContext& ctx, const std::string& key, const json& given,
                    DeviceJsonReader read) {
  const std::string text = read(given).dump();
  deviceWrite(ctx, json{{key, text}});
  return json::parse(text);
}

}  // namespace vorn::areas::settings
