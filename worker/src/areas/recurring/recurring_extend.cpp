// recurringExtend: the schedule's end moved later, by at most 5 years for a monthly schedule
// and 2 for a weekly one past its current last date.
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::recurring {

using data::DomainError;
using nlohmann::json;

json recurringExtend(Ctx& ctx, const RecurringExtendArgs& args) {
  const Template tpl = readTemplate(ctx, args.id);
  // Without a last date, the start date is what the new end must pass.
  const std::string current = lastDate(tpl.schedule).value_or(tpl.schedule.start);
  const DomainError notLater("recurring.not_extended", "The new end must be later than the current one.");
  ScheduleRule extended = tpl.schedule;
  extended.endKind = args.end.value("kind", "date");
  // Both old limits are cleared so that a change from a date to a count, or back, leaves no stale
  // one behind.
  extended.endDate.reset();
  extended.endCount.reset();
  if (extended.endKind == "date") {
    extended.endDate = args.end.value("date", "");
    // Dates compare as text, so a missing date, read as empty, is refused here too.
    if (*extended.endDate <= current) throw notLater;
  } else {
    extended.endCount = args.end.value("count", std::int64_t{0});
  }
  validate(extended);
  const std::optional<std::string> last = lastDate(extended);
  // This also covers an end given as a count, whose last date is known only once worked out.
  if (!last || *last <= current) throw notLater;
  // The limit runs from the current last date, not from today.
  if (*last > yearsLater(current, tpl.schedule.unit == "month" ? 5 : 2)) {
    throw DomainError("recurring.extend_too_far",
                      "A schedule can be extended by at most 5 years (monthly) or 2 years (weekly).");
  }
  storeSchedule(ctx, args.id, extended);
  // Queueing gets only the id, so the new schedule has to be stored first.
  queueDue(ctx, args.id);
  return extended.toJson();
}

}  // namespace vorn::areas::recurring
