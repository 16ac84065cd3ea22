// payrollMark: one worker's attendance on one day, inserted or replaced. Overtime and the note
// keep what is stored when the page leaves them out, so a status button never clears them.
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/payroll_records.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using data::DomainError;
using nlohmann::json;

// Checks the worker, date, status, overtime text, employment and paid periods in turn, and writes
// only once all have passed.
json payrollMark(Ctx& ctx, const PayrollMarkArgs& args) {
  const WorkerRecord worker = requireWorker(ctx, args.workerId);
  data::parseIsoDate(args.on);
  if (args.status != "present" && args.status != "absent" && args.status != "half" && args.status != "leave") {
    throw DomainError("payroll.status_invalid", "Choose Present, Absent, Half day or Leave.");
  }
  // An empty optional means the page sent no overtime, which the statement below takes as "keep";
  // that is not the same as 0 minutes.
  const std::optional<std::int64_t> minutes =
      args.otText ? std::optional<std::int64_t>(overtimeMinutes(*args.otText)) : std::nullopt;
  if (worker.archivedAt) throw DomainError("payroll.worker_archived", "This worker is archived. Restore them first.");
  if (!employedOn(worker, args.on)) throw DomainError("payroll.not_employed", "This worker was not employed on that day.");
  // A live pay run's figures were worked out from these marks, so the marks stay fixed until the
  // run is voided.
  if (inPaidPeriod(ctx, worker.id, args.on)) {
    throw DomainError("payroll.period_paid", "This period is already paid. Void the pay to change it.");
  }
  std::optional<std::string> note;
  if (args.note) {
    std::string trimmed = data::trimText(*args.note);
    if (!trimmed.empty()) note = std::move(trimmed);
  }
  // Tells a note left out from a blank one: both leave note empty, but the blank one clears the
  // stored text.
  const bool noteGiven = args.note.has_value();
  // With 90 minutes stored and ?5 null, the update gives coalesce(null, 90) = 90, while a first
  // mark gives 0.
  ctx.db().run(
      "INSERT INTO attendance (org_id, worker_id, day, status, ot_minutes, note, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, coalesce(?5, 0), ?6, ?7, ?7) "
      "ON CONFLICT (worker_id, day) DO UPDATE SET status = excluded.status, "
      "ot_minutes = coalesce(?5, ot_minutes), note = CASE WHEN ?8 THEN excluded.note ELSE note END, "
      "updated_at = excluded.updated_at, version = version + 1",
      ctx.orgId(), worker.id, args.on, args.status, minutes, note, ctx.now(), noteGiven);
  return nullptr;
}

}  // namespace vorn::areas::staff
