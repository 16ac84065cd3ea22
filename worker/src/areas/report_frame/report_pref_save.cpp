// Saves a report's preferences (a patch merged over what is stored) or the favourite
// reports, in one transaction through the settings' report write; a value that reading
// would drop is refused rather than stored and lost.
#include <set>

#include "areas/report_frame/operations.generated.hpp"
#include "areas/report_frame/prefs_entry.hpp"
#include "areas/report_frame/services.hpp"
#include "areas/settings/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::report_frame {

using nlohmann::json;

namespace {

[[noreturn]] void refuse() { throw data::DomainError("settings.invalid", "Invalid report preference"); }

// Both texts go through the same readers a later load uses, so the answer shows what was kept and
// not merely what was sent.
json answerOf(const json& settings) {
  json favourites = json::array();
  for (int id : readFavourites(settings.value("reportFavourites", std::string()))) favourites.push_back(id);
  return {{"favourites", favourites}, {"prefs", readReportPrefs(settings.value("reportPrefs", std::string()))}};
}

}  // namespace

json reportPrefSave(Ctx& ctx, const ReportPrefSaveArgs& args) {
  ctx.requirePermission(kReportsView);
  const json settings = settings::readSettings(ctx.db(), ctx.orgId());
  json patch = json::object();
  if (args.favourites) {
    json ids = json::array();
    std::set<std::int64_t> seen;
    // An unknown id refuses the whole save, while a repeat is dropped and its first place kept:
    // 5003, 5001, 5003 is stored as [5003,5001].
    for (std::int64_t id : *args.favourites) {
      if (catalogueEntry(static_cast<int>(id)) == nullptr) refuse();
      if (seen.insert(id).second) ids.push_back(id);
    }
    patch["reportFavourites"] = ids.dump();
  }
  if (args.id || args.patch) {
    // An id without a patch, or a patch without an id, names no complete change and is refused.
    if (!args.id || !args.patch) refuse();
    const std::string key = std::to_string(*args.id);
    if (!prefsKey(key)) refuse();
    // The merge starts from the cleaned preferences and writes them all back, so other reports'
    // entries survive and stored parts the reader drops disappear with this write.
    json prefs = readReportPrefs(settings.value("reportPrefs", std::string()));
    json entry = prefs.contains(key) ? prefs[key] : json::object();
    for (const auto& [name, value] : *args.patch) {
      // Null removes the name and skips the check below, so removing a name that is not there does
      // no harm.
      if (value.is_null()) {
        entry.erase(name);
        continue;
      }
      // Each value is tried alone in an object of one entry. cleanPrefsEntry drops what it would
      // not keep, so a size of 0 means that a later read would lose this value.
      json one = json::object();
      one[name] = value;
      if (cleanPrefsEntry(one).size() != 1) refuse();
      entry[name] = value;
    }
    prefs[key] = entry;
    patch["reportPrefs"] = prefs.dump();
  }
  // The comparison is between texts: stored JSON with other spacing counts as changed even when
  // its values are equal.
  const bool changed = (patch.contains("reportFavourites") &&
                        patch["reportFavourites"] != settings.value("reportFavourites", std::string())) ||
                       (patch.contains("reportPrefs") &&
                        patch["reportPrefs"] != settings.value("reportPrefs", std::string()));
  if (!changed) return answerOf(settings);
  return answerOf(settings::reportSettingsWrite(ctx, patch));
}

}  // namespace vorn::areas::report_frame
