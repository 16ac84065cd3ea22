// payrollDay: the Today tab's rows, each worker employed that day with its attendance or the
// unmarked defaults (present, no overtime), and the shop's off days and holidays.
#include <map>

#include "areas/staff/operations.generated.hpp"
#include "areas/staff/payroll_records.hpp"
#include "data/dates.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

// Reads the day's marks once into a map, then walks the workers and fills in the defaults where
// there is no mark, so an unmarked day needs no stored row.
json payrollDay(Ctx& ctx, const PayrollDayArgs& args) {
  // The parsed date is dropped: the call is here to check the text, which employedOn later
  // compares as a plain string.
  data::parseIsoDate(args.on);
  const PayrollDays days = payrollDays(ctx);
  const bool holiday = days.offWeekdays.contains(weekdayOf(args.on)) || days.holidays.contains(args.on);
  // Keyed by worker id. Attendance is unique by worker and day, the conflict key payrollMark
  // writes on, so emplace meets no second row for a worker.
  std::map<std::string, data::Row> marks;
  for (data::Row& row : ctx.db().all(
           "SELECT a.worker_id, a.status, a.ot_minutes, a.note FROM attendance a JOIN worker w ON w.id = a.worker_id "
           "WHERE a.day = ?1 AND w.org_id = ?2",
           args.on, ctx.orgId())) {
    marks.emplace(row.get<std::string>(0), std::move(row));
  }
  json rows = json::array();
  for (const WorkerRecord& worker : allWorkers(ctx)) {
    // An archived worker is left out even for days before the archiving; the others need the day
    // within their employment, both ends included.
    if (worker.archivedAt || !employedOn(worker, args.on)) continue;
    const auto mark = marks.find(worker.id);
    const bool marked = mark != marks.end();
    const std::int64_t minutes = marked ? mark->second.get<std::int64_t>(2) : 0;
    rows.push_back({{"workerId", worker.id},
                    {"name", worker.name},
                    {"status", marked ? mark->second.get<std::string>(1) : "present"},
                    {"otMinutes", minutes},
                    {"note", marked && !mark->second.isNull(3) ? json(mark->second.get<std::string>(3)) : json()},
                    {"marked", marked},
                    {"holiday", holiday},
                    {"otText", overtimeText(minutes)},
                    {"otOn", worker.otOn}});
  }
  return {{"rows", rows},
          {"offWeekdays", std::vector<int>(days.offWeekdays.begin(), days.offWeekdays.end())},
          {"holidays", std::vector<std::string>(days.holidays.begin(), days.holidays.end())}};
}

}  // namespace vorn::areas::staff
