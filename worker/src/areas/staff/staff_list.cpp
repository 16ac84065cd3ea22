#include "areas/staff/staff_operations.hpp"
#include "areas/staff/staff_view.hpp"

namespace vorn::areas::staff {

data::Operation staffListOperation() {
  return {"staffList", data::OperationKind::kQuery, {"staff"}, false, "",
          "the organization's staff, turned-off people included, the owner first",
          data::SyncRun([](data::OperationContext& ctx, const nlohmann::json&) {
            return nlohmann::json(listStaff(ctx.db(), ctx.orgId()));
          })};
}

}  // namespace vorn::areas::staff
