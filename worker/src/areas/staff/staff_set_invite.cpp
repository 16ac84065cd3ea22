#include "areas/staff/staff_operations.hpp"
#include "areas/staff/staff_view.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

data::Operation staffSetInviteOperation() {
  return {"staffSetInvite", data::OperationKind::kCommand, {"staff"}, false, "staff.manage",
          "stores the open team invite of a staff member",
          data::SyncRun([](data::OperationContext& ctx, const json& args) {
            const std::string id = textArg(args, "id");
            auto changed = ctx.db().run(
                "UPDATE staff SET invite_id = ?3, updated_at = ?4, version = version + 1 "
                "WHERE id = ?1 AND org_id = ?2",
                id, ctx.orgId(), trimmedOrNull(args.value("inviteId", json())), ctx.now());
            if (changed.changes == 0) {
              throw data::DomainError("staff.not_found", "Staff member " + id + " not found");
            }
            return *findStaff(ctx.db(), ctx.orgId(), id);
          })};
}

}  // namespace vorn::areas::staff
