// recurringSchedule: a template's schedule as the schedule page edits it.
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

using nlohmann::json;

json recurringSchedule(Ctx& ctx, const RecurringScheduleArgs& args) {
  const Template tpl = readTemplate(ctx, args.id);
  auto party = ctx.db().get("SELECT name FROM party WHERE id = ?1", tpl.partyId);
  return {{"schedule", tpl.schedule.toJson()},
          {"status", tpl.status},
          {"partyName", party ? party->get<std::string>(0) : std::string()}};
}

}  // namespace vorn::areas::recurring
