// repairAdvance: an advance the customer pays for a job, kept until the job's invoice issues.
#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"

namespace vorn::areas::repairs {

using nlohmann::json;

json repairAdvance(Ctx& ctx, const RepairAdvanceArgs& args) {
  ctx.requirePermission("payments.record");
  const Job job = readJob(ctx, args.id);
  return {{"paymentId", recordAdvance(ctx, job, args.amount, args.methodId, args.note)}};
}

}  // namespace vorn::areas::repairs
