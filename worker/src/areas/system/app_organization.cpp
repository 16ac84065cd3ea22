/*
 * Answers the organization view of the context's shop, as the settings area builds it.
 */
#include "areas/settings/services.hpp"
#include "areas/system/operations.generated.hpp"

namespace vorn::areas::system {

nlohmann::json appOrganization(Ctx& ctx, const AppOrganizationArgs&) {
  return settings::organizationView(ctx.db(), ctx.orgId());
}

}  // namespace vorn::areas::system
