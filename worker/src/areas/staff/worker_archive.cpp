// workerArchive and workerRestore. Archiving ends the employment (the stored last day, else
// the one given, else the archive day itself for pay); restoring brings the worker back onto
// the lists with the same name and staff-link tests a new worker meets, and keeps the stored
// last day: a date the user set stays theirs to clear in the form.
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/payroll_records.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::staff {

using data::DomainError;
using nlohmann::json;

json workerArchive(Ctx& ctx, const WorkerArchiveArgs& args) {
  const WorkerRecord worker = requireWorker(ctx, args.id);
  if (worker.archivedAt) return nullptr;
  std::optional<std::string> end = worker.leftOn;
  if (!end && args.leftOn) {
    const std::string given = data::trimText(*args.leftOn);
    if (!given.empty()) {
      try {
        data::parseIsoDate(given);
      } catch (const DomainError&) {
        throw DomainError("payroll.dates_invalid", "The last day must be on or after the first day.");
      }
      end = given;
    }
  }
  if (end && worker.startedOn && *worker.startedOn > *end) {
    throw DomainError("payroll.dates_invalid", "The last day must be on or after the first day.");
  }
  ctx.db().run("UPDATE worker SET archived_at = ?2, left_on = ?3, updated_at = ?2, version = version + 1 WHERE id = ?1",
               worker.id, ctx.now(), end);
  return nullptr;
}

json workerRestore(Ctx& ctx, const WorkerRestoreArgs& args) {
  const WorkerRecord worker = requireWorker(ctx, args.id);
  if (!worker.archivedAt) return nullptr;
  requireFreeWorkerName(ctx, worker.name, worker.id);
  if (worker.staffId) requireFreeStaffLink(ctx, *worker.staffId, worker.id);
  ctx.db().run("UPDATE worker SET archived_at = NULL, updated_at = ?2, version = version + 1 WHERE id = ?1",
               worker.id, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::staff
