// repairUpdate: changes a job's fields; a delivered job stays as it was, and the customer
// stays while money or an invoice is tied to the job.
#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::repairs {

using nlohmann::json;

json repairUpdate(Ctx& ctx, const RepairUpdateArgs& args) {
  const Job job = readJob(ctx, args.id);
  if (job.status == "delivered") {
    throw data::DomainError("repair.invalid_move", "A delivered repair job cannot change.");
  }
  const Fields fields = checkFields(ctx, args.input);
  // The advance and invoice matter only when the customer differs, so the other fields of such a
  // job can still be changed.
  if (fields.partyId != job.partyId && (job.invoiceId || hasAdvance(ctx, job.id, true))) {
    throw data::DomainError("repair.party_locked",
                            "The customer cannot change while the job has an advance or an invoice.");
  }
  // A technician left out of the input keeps the stored one, null clears it and an id replaces it.
  const std::optional<std::string> technician = fields.technicianId ? *fields.technicianId : job.technicianId;
  // All checks come before this one statement, so a refused update leaves the row as it was. Each
  // listed column is written anew from fields, while the status, number, approved amount and
  // delivery date are not touched here; those belong to other operations.
  ctx.db().run(
      "UPDATE repair_job SET party_id = ?2, received_on = ?3, device_type = ?4, device_other = ?5, brand = ?6, "
      "model = ?7, serial = ?8, accessories = ?9, accessories_other = ?10, condition = ?11, faults = ?12, "
      "work_to_do = ?13, instructions = ?14, technician_id = ?15, estimate = ?16, photos = ?17, updated_at = ?18, "
      "version = version + 1 WHERE id = ?1",
      job.id, fields.partyId, fields.receivedOn, fields.deviceType, fields.deviceOther, fields.brand, fields.model,
      fields.serial, fields.accessories, fields.accessoriesOther, fields.condition, fields.faults, fields.workToDo,
      fields.instructions, technician, fields.estimate, fields.photos, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::repairs
