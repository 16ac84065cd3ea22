#include "areas/settings/settings_operations.hpp"
#include "areas/system/system_operations.hpp"

namespace vorn::areas::system {

data::Operation appOrganizationOperation() {
  return {"appOrganization", data::OperationKind::kQuery, {"organization"}, false, "",
          "The shop's organization record",
          data::SyncRun([](data::OperationContext& ctx, const nlohmann::json&) {
            return settings::organizationView(ctx.db(), ctx.orgId());
          })};
}

}  // namespace vorn::areas::system
