// repairDelete: a job goes with its history only when it never had an invoice or an advance:
// a reversed advance still names the job in the payments ledger.
#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::repairs {

using nlohmann::json;

json repairDelete(Ctx& ctx, const RepairDeleteArgs& args) {
  const Job job = readJob(ctx, args.id);
  if (job.invoiceId || hasAdvance(ctx, job.id, false)) {
    throw data::DomainError("repair.has_invoice",
                            "This repair job has an invoice or an advance, even a reversed one, so it cannot be deleted.");
  }
  ctx.db().run("DELETE FROM repair_job WHERE id = ?1", job.id);
  return nullptr;
}

}  // namespace vorn::areas::repairs
