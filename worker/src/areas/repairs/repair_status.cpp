// repairStatus: moves a job to another status with a history entry. A delivered job only
// goes back to ready, and only for a user who may void sales.
#include <array>

#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::repairs {

using data::DomainError;
using nlohmann::json;

namespace {

// The statuses at which the customer's approved amount is kept.
bool keepsApproval(std::string_view status) {
  return status == "waiting_approval" || status == "in_progress" || status == "ready" ||
         status == "delivered" || status == "returned";
}

}  // namespace

json repairStatus(Ctx& ctx, const RepairStatusArgs& args) {
  const Job job = readJob(ctx, args.id);
  if (!isStatus(args.status)) throw DomainError("repair.invalid_status", "This status does not exist.");
  if (args.status == job.status) {
    throw DomainError("repair.invalid_move", "The repair job cannot move to this status.");
  }
  if (job.status == "delivered") {
    if (args.status != "ready") throw DomainError("repair.invalid_move", "The repair job cannot move to this status.");
    try {
      ctx.requirePermission("sales.void");
    } catch (const DomainError&) {
      throw DomainError("repair.invalid_move", "The repair job cannot move to this status.");
    }
  }
  if (args.approvedAmount && *args.approvedAmount < 0) {
    throw DomainError("repair.invalid_move", "The approved amount must be 0 or more.");
  }
  const bool storeApproval = args.approvedAmount && keepsApproval(args.status);
  ctx.db().run(
      "UPDATE repair_job SET status = ?2, delivered_on = ?3, "
      "approved_amount = CASE WHEN ?4 THEN ?5 ELSE approved_amount END, updated_at = ?6, version = version + 1 "
      "WHERE id = ?1",
      job.id, args.status, args.status == "delivered" ? std::optional<std::string>(todayOf(ctx)) : std::nullopt,
      storeApproval ? 1 : 0, args.approvedAmount, ctx.now());
  addEvent(ctx, job.id, args.status, args.note);
  return nullptr;
}

}  // namespace vorn::areas::repairs
