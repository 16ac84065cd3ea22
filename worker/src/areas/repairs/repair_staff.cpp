// repairStaff: the shop's staff, offered as the default technician and on the job form.
#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"

namespace vorn::areas::repairs {

nlohmann::json repairStaff(Ctx& ctx, const RepairStaffArgs&) { return staffList(ctx); }

}  // namespace vorn::areas::repairs
