#include "areas/settings/settings_catalogue.hpp"
#include "areas/system/system_operations.hpp"

namespace vorn::areas::system {

data::Operation appSettingsOperation() {
  return {"appSettings", data::OperationKind::kQuery, {"organization"}, false, "",
          "The shop's settings with every key present",
          data::SyncRun([](data::OperationContext& ctx, const nlohmann::json&) {
            return settings::readSettings(ctx.db(), ctx.orgId());
          })};
}

}  // namespace vorn::areas::system
