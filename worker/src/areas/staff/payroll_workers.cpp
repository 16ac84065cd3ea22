// payrollWorkers, payrollWorker and payrollWorkerForm: the Workers tab, the worker page and
// the worker form.
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/payroll_records.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

json payrollWorkers(Ctx& ctx, const PayrollWorkersArgs&) {
  json out = json::array();
  for (const WorkerRecord& worker : allWorkers(ctx)) out.push_back(workerJson(worker));
  return out;
}

// The worker page: the worker with all its pay items and pay runs, void ones included, so that the
// page can show the history. An unknown id gives null, not an error.
json payrollWorker(Ctx& ctx, const PayrollWorkerArgs& args) {
  const auto worker = findWorker(ctx, args.id);
  if (!worker) return nullptr;
  // Stays null when the worker has no linked staff member or when the linked row is gone.
  json staffName;
  if (worker->staffId) {
    if (auto row = ctx.db().get("SELECT name FROM staff WHERE id = ?1", *worker->staffId))
      staffName = row->get<std::string>(0);
  }
  json items = json::array();
  // Newest first, with created_at and then id settling items given on the same day, so the order
  // is stable between reads. The numbers used below are positions in this column list, so both
  // must change together.
  for (const data::Row& row : ctx.db().all(
           "SELECT id, worker_id, kind, amount, given_on, method_id, note, voided_at, created_at FROM pay_item "
           "WHERE worker_id = ?1 ORDER BY given_on DESC, created_at DESC, id DESC",
           worker->id)) {
    items.push_back({{"id", row.get<std::string>(0)},
                     {"workerId", row.get<std::string>(1)},
                     {"kind", row.get<std::string>(2)},
                     {"amount", row.get<std::int64_t>(3)},
                     {"givenOn", row.get<std::string>(4)},
                     {"methodId", row.isNull(5) ? json() : json(row.get<std::string>(5))},
                     {"note", row.isNull(6) ? json() : json(row.get<std::string>(6))},
                     {"voidedAt", row.isNull(7) ? json() : json(row.get<std::int64_t>(7))},
                     {"createdAt", row.get<std::int64_t>(8)}});
  }
  json runs = json::array();
  // payRunJson reads its row by the columns of kPayRunColumns, so the select has to use that same
  // list.
  for (const data::Row& row :
       ctx.db().all(std::string("SELECT ") + kPayRunColumns +
                        " FROM pay_run WHERE worker_id = ?1 ORDER BY paid_on DESC, created_at DESC, id DESC",
                    worker->id)) {
    runs.push_back(payRunJson(row));
  }
  return {{"worker", workerJson(*worker)}, {"staffName", staffName}, {"items", items}, {"runs", runs}};
}

json payrollWorkerForm(Ctx& ctx, const PayrollWorkerFormArgs& args) {
  std::optional<WorkerRecord> worker;
  // An id that finds nobody is treated like no id: the form comes back with a null worker.
  if (args.id) worker = findWorker(ctx, *args.id);
  const std::optional<std::string> linked = worker ? worker->staffId : std::nullopt;
  json staff = json::array();
  // IS compares with NULL too. For a new worker ?2 is NULL, no staff id equals it, and only active
  // staff remain.
  for (const data::Row& row : ctx.db().all("SELECT id, name FROM staff WHERE org_id = ?1 AND role <> 'owner' AND "
                                           "(active <> 0 OR id IS ?2) ORDER BY name COLLATE vorn_name, id",
                                           ctx.orgId(), linked)) {
    staff.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  return {{"worker", worker ? workerJson(*worker) : json()}, {"staff", staff}};
}

}  // namespace vorn::areas::staff
