/*
 * Copies the patch entry by entry, throwing at the first device key before anything is written,
 * then hands the copy to shopWrite; an absent patch becomes an empty object.
 */
#include "areas/settings/settings_catalogue.hpp"
#include "areas/settings/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

nlohmann::json settingsSave(Ctx& ctx, const SettingsSaveArgs& args) {
  json patch = json::object();
  if (args.patch) {
    for (const auto& [key, value] : *args.patch) {
      if (isDeviceSetting(key)) {
        throw data::DomainError("settings.not_device_setting", "Not a shop setting: " + key);
      }
      patch[key] = value;
    }
  }
  return shopWrite(ctx, patch);
}

}  // namespace vorn::areas::settings
