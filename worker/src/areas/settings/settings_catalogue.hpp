// The shop's settings: one JSON object in the `settings` column of the organization row,
// described by a fixed catalogue of 94 keys, each with a kind, a default and limits.
// Readers always get every key, invalid or missing values replaced by their defaults;
// writers go through one validating write step (readSettings and the writes are declared
// in services.hpp). Keys that begin with "desktop" are this
// PC's device settings, written only through the device write. Worker thread only (the
// catalogue itself is constant data, safe anywhere).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.hpp"
#include "areas/settings/services.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::settings {

enum class SettingKind { kText, kEnum, kBool, kInt, kInts, kDates };

struct SettingKey {
  std::string_view key;
  SettingKind kind;
  nlohmann::json defaultValue;
  std::vector<std::string_view> values;  // enum: the allowed values
  long long min = 0;                     // int, ints
  long long max = 0;                     // text: most characters; int, ints: largest value
  std::size_t maxItems = 0;              // ints, dates
};

// The catalogue in its stored order.
const std::vector<SettingKey>& settingsCatalogue();
const SettingKey* findSetting(std::string_view key);

// True for the keys that stay on this PC (never synced, kept through a restore or import).
bool isLocalSetting(std::string_view key);
// True for this PC's device settings ("desktop…").
bool isDeviceSetting(std::string_view key);

// Length of a text as the page counts it (UTF-16 code units): the limits of settings
// texts, terms and custom-field labels are the page's.
std::size_t pageLength(std::string_view text);

// A value as the write step stores it (text trimmed), when it is valid for the key.
std::optional<nlohmann::json> validValue(const SettingKey& key, const nlohmann::json& value);

// Every key from a stored settings text: unreadable text or values give the defaults.
nlohmann::json settingsFromText(std::string_view stored);

// The write step: applies `patch` (an object, in its key order) over the stored object,
// keeping stored keys the catalogue does not know, raises the row's version and answers the
// settings read back. Runs in the caller's transaction; a bad entry writes nothing.
nlohmann::json writeSettings(data::OperationContext& ctx, const nlohmann::json& patch);

// The shop write: needs settings.manage, refuses device keys is the caller's rule.
nlohmann::json shopWrite(data::OperationContext& ctx, const nlohmann::json& patch);

// The device write: only "desktop…" keys, no permission; entries equal to the stored
// values are dropped, and nothing is written when none is left.
nlohmann::json deviceWrite(data::OperationContext& ctx, const nlohmann::json& patch);

// A device setting kept as one JSON text under `key` and read field by field through `read`,
// which gives each field's default for what it cannot use (and every default for text that
// is not an object). Reading answers what `read` makes of the stored text; saving stores what
// `read` makes of the given value and answers it.
using DeviceJsonReader = nlohmann::ordered_json (*)(const nlohmann::json&);
nlohmann::json readDeviceJson(data::OperationContext& ctx, const std::string& key,
                              DeviceJsonReader read);
// A field of a device setting's save that the page gave (an absent one reads as its default).
template <class T>
void putGiven(nlohmann::json& given, const char* key, const std::optional<T>& value) {
  if (value) given[key] = *value;
}
nlohmann::json saveDeviceJson(data::OperationContext& ctx, const std::string& key,
                              const nlohmann::json& given, DeviceJsonReader read);

}  // namespace vorn::areas::settings
