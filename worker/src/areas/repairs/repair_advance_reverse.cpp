// repairAdvanceReverse: takes back an advance of a job that no invoice holds yet.
#include "areas/payments/services.hpp"
#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::repairs {

using data::DomainError;
using nlohmann::json;

// Takes back one advance after checking both permissions. The payment must be an incoming receipt
// of this shop and this job, so the id of any other payment is reported as not found. All refusals
// come before payments::reversePayments is called.
json repairAdvanceReverse(Ctx& ctx, const RepairAdvanceReverseArgs& args) {
  ctx.requirePermission("payments.record");
  ctx.requirePermission("sales.void");
  const Job job = readJob(ctx, args.id);
  auto payment = ctx.db().get(
      "SELECT reversed_at, document_id FROM payment WHERE id = ?1 AND org_id = ?2 AND repair_job_id = ?3 "
      "AND direction = 'in' AND kind = 'receipt'",
      args.paymentId, ctx.orgId(), job.id);
  if (!payment) throw DomainError("payment.not_found", "Payment not found");
  if (!payment->isNull(0)) throw DomainError("ledger.append_only", "This payment was already reversed.");
  // A set document_id means an invoice already counts this advance, so it can no longer be
  // reversed from the job.
  if (!payment->isNull(1)) {
    throw DomainError("repair.advance_invalid", "This advance is applied to the job's invoice.");
  }
  payments::reversePayments(ctx, {args.paymentId}, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::repairs
