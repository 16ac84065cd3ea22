// recurringSaveSchedule: a checked schedule stored, the expiry question asked again,
// activated when asked, and what is due queued.
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

using nlohmann::json;

json recurringSaveSchedule(Ctx& ctx, const RecurringSaveScheduleArgs& args) {
  readTemplate(ctx, args.id);
  const ScheduleRule schedule =
      ScheduleRule::fromJson({{"unit", args.schedule.unit}, {"day", args.schedule.day}, {"start", args.schedule.start},
                              {"end", args.schedule.end}});
  validate(schedule);
  storeSchedule(ctx, args.id, schedule);
  if (args.activate) {
    ctx.db().run("UPDATE recurring_invoice SET status = 'active' WHERE id = ?1", args.id);
  }
  queueDue(ctx, args.id);
  return nullptr;
}

}  // namespace vorn::areas::recurring
