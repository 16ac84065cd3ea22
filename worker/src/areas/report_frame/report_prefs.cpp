// The saved report preferences and favourites as read, and the query of one report's.
#include <cmath>
#include <set>

#include "areas/report_frame/operations.generated.hpp"
#include "areas/report_frame/prefs_entry.hpp"
#include "areas/report_frame/services.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::report_frame {

using nlohmann::json;

namespace {

// Compared with the string's size, which counts bytes, so a key with letters outside ASCII reaches
// the limit with fewer characters.
constexpr std::size_t kLongestEntryKey = 40;

// The id a key names when it is exactly the decimal text of 5000 or a catalogue id.
std::optional<int> prefsId(const std::string& key) {
  // These tests leave one spelling per id: "5001" passes, "05001" and "0500" do not. The cap of
  // four characters also keeps std::stoi below from overflowing.
  if (key.empty() || key.size() > 4 || key.front() == '0') return std::nullopt;
  for (char c : key)
    if (c < '0' || c > '9') return std::nullopt;
  const int id = std::stoi(key);
  // The dashboard's id is tested by itself because it stands outside the catalogue's range of
  // reports.
  if (id == kDashboardPrefsId || catalogueEntry(id) != nullptr) return id;
  return std::nullopt;
}

// Null and nested objects fail, and an empty list passes because no item in it fails. A number
// that is not finite is turned away because JSON has no form for it and dump would write null.
bool keptValue(const json& value) {
  if (value.is_string() || value.is_boolean()) return true;
  if (value.is_number()) return std::isfinite(value.get<double>());
  if (value.is_array()) {
    for (const json& item : value)
      if (!item.is_string()) return false;
    return true;
  }
  return false;
}

}  // namespace

json cleanPrefsEntry(const json& entry) {
  json out = json::object();
  for (const auto& [key, value] : entry.items()) {
    // A bad entry is skipped and the rest kept. reportPrefSave depends on this, since it detects a
    // refused value by the missing entry.
    if (key.empty() || key.size() > kLongestEntryKey || !keptValue(value)) continue;
    out[key] = value;
  }
  return out;
}

bool prefsKey(const std::string& key) { return prefsId(key).has_value(); }

json readReportPrefs(std::string_view stored) {
  // With exceptions switched off, broken text parses to a discarded value, which is not an object
  // and so gives empty preferences.
  const json parsed = json::parse(stored, nullptr, false);
  json out = json::object();
  if (!parsed.is_object()) return out;
  for (const auto& [key, value] : parsed.items()) {
    if (!prefsKey(key) || !value.is_object()) continue;
    out[key] = cleanPrefsEntry(value);
  }
  return out;
}

std::vector<int> readFavourites(std::string_view stored) {
  const json parsed = json::parse(stored, nullptr, false);
  std::vector<int> out;
  // A stored empty list is still a list, so a shop that removed every favourite does not get the
  // defaults back.
  if (!parsed.is_array()) {
    for (const CatalogueEntry& e : reportCatalogue())
      if (e.favourite) out.push_back(e.id);
    return out;
  }
  std::set<int> seen;
  for (const json& item : parsed) {
    // A number written as 5001.0 or a text "5001" is not an integer to the parser and is skipped.
    if (!item.is_number_integer()) continue;
    const int id = item.get<int>();
    if (catalogueEntry(id) != nullptr && seen.insert(id).second) out.push_back(id);
  }
  return out;
}

json savedPrefs(data::OperationContext& ctx, int id) {
  const json settings = settings::readSettings(ctx.db(), ctx.orgId());
  const json prefs = readReportPrefs(settings.value("reportPrefs", std::string()));
  const auto found = prefs.find(std::to_string(id));
  // An id outside the catalogue also ends here with an empty object, because readReportPrefs has
  // dropped its key; no error is raised.
  return found == prefs.end() ? json::object() : *found;
}

json reportPrefs(Ctx& ctx, const ReportPrefsArgs& args) { return savedPrefs(ctx, static_cast<int>(args.id)); }

}  // namespace vorn::areas::report_frame
