#include "areas/settings/settings_catalogue.hpp"
#include "areas/settings/settings_operations.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

data::Operation settingsSaveOperation() {
  return {"settingsSave", data::OperationKind::kCommand, {"organization"}, false, "settings.manage",
          "saves shop settings (never this PC's device settings)",
          data::SyncRun([](data::OperationContext& ctx, const json& args) {
            const json patch = args.is_object() ? args.value("patch", json::object()) : json::object();
            if (patch.is_object()) {
              for (const auto& [key, value] : patch.items()) {
                if (isDeviceSetting(key)) {
                  throw data::DomainError("settings.not_device_setting", "Not a shop setting: " + key);
                }
              }
            }
            return shopWrite(ctx, patch);
          })};
}

}  // namespace vorn::areas::settings
