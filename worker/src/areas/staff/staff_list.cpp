/*
 * Answers the shop's staff as listStaff reads them, turned into one JSON value.
 */
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/staff_session.hpp"
#include "areas/staff/staff_view.hpp"

namespace vorn::areas::staff {

nlohmann::json staffList(Ctx& ctx, const StaffListArgs&) {
  return nlohmann::json(listStaff(ctx.db(), ctx.orgId()));
}

}  // namespace vorn::areas::staff
