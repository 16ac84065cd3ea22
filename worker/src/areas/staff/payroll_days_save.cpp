// payrollDaysSave: the shop's weekly off days and holidays, through the settings' payroll write.
#include "areas/settings/services.hpp"
#include "areas/staff/operations.generated.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

json payrollDaysSave(Ctx& ctx, const PayrollDaysSaveArgs& args) {
  json patch = json::object();
  if (args.offWeekdays) patch["payrollOffWeekdays"] = *args.offWeekdays;
  if (args.holidays) patch["payrollHolidays"] = *args.holidays;
  settings::payrollDaysWrite(ctx, patch);
  return nullptr;
}

}  // namespace vorn::areas::staff
