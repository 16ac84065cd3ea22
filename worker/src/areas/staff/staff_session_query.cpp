#include "areas/staff/staff_operations.hpp"
#include "areas/staff/staff_session.hpp"

namespace vorn::areas::staff {

using nlohmann::json;


data::Operation staffSessionOperation() {
  return {"staffSession", data::OperationKind::kQuery, {"staff", "partners"}, false, "",
          "this PC's staff session",
          data::SyncRun([](data::OperationContext& ctx, const json&) {
            if (resolveSession(ctx, /*mayCreateOwner=*/false)) {
              auto names = allTopicNames();
              ctx.changed(std::vector<std::string>(names.begin(), names.end()));
            }
            return sessionView(ctx);
          })};
}

}  // namespace vorn::areas::staff
