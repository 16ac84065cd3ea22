// The reports' write of their favourites and preferences (services.hpp): the same write step
// as the settings page, without its settings.manage, since a report's preferences are saved
// by whoever may view reports.
#include "areas/settings/settings_catalogue.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

json reportSettingsWrite(data::OperationContext& ctx, const json& patch) {
  if (patch.is_object()) {
    for (const auto& [key, value] : patch.items()) {
      if (key != "reportFavourites" && key != "reportPrefs") {
        throw data::DomainError("settings.unknown", "Not a report setting: " + key);
      }
    }
  }
  return ctx.db().transaction([&] { return writeSettings(ctx, patch); });
}

}  // namespace vorn::areas::settings
