/*
 * Answers the settings of the context's shop, as the settings area reads them.
 */
#include "areas/settings/services.hpp"
#include "areas/system/operations.generated.hpp"

namespace vorn::areas::system {

nlohmann::json appSettings(Ctx& ctx, const AppSettingsArgs&) {
  return settings::readSettings(ctx.db(), ctx.orgId());
}

}  // namespace vorn::areas::system
