#include "areas/settings/settings_catalogue.hpp"
#include "areas/settings/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

nlohmann::json settingsSave(Ctx& ctx, const Args& args) {
  const json patch = args.is_object() ? args.value("patch", json::object()) : json::object();
  if (patch.is_object()) {
    for (const auto& [key, value] : patch.items()) {
      if (isDeviceSetting(key)) {
        throw data::DomainError("settings.not_device_setting", "Not a shop setting: " + key);
      }
    }
  }
  return shopWrite(ctx, patch);
}

}  // namespace vorn::areas::settings
