// repairCreate: takes in a repair job with its first history entry, and the advance paid at
// intake in the same transaction.
#include "areas/documents/services.hpp"
#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"
#include "areas/settings/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::repairs {

using nlohmann::json;

// Takes in a job in a fixed order: the module switch, the fields and the advance's permission and
// sign are checked first, then the number is taken and the job, its first history entry and any
// advance are written. The advance comes last because readJob has to find the inserted row.
json repairCreate(Ctx& ctx, const RepairCreateArgs& args) {
  auto& db = ctx.db();
  const json settings = settings::readSettings(db, ctx.orgId());
  if (!settings.value("repairsEnabled", false)) {
    throw data::DomainError("repair.module_off", "Repairs is switched off.");
  }
  const Fields fields = checkFields(ctx, args.input);
  // An amount of 0 counts as no advance, so such an intake does not need the payments permission.
  const bool withAdvance = args.advance && args.advance->amount != 0;
  if (withAdvance) {
    ctx.requirePermission("payments.record");
    if (args.advance->amount < 0) throw data::DomainError("repair.advance_invalid", "Enter an advance above 0.");
  }
  std::optional<std::string> technician;
  // The outer optional says whether the input named a technician at all, the inner one whom. An
  // explicit choice of none therefore stays none and does not fall back to the preset.
  if (fields.technicianId) {
    technician = *fields.technicianId;
  } else {
    // The default technician set earlier may have left the shop since: then the job has none.
    const std::string preset = settings.value("repairTechnicianId", std::string());
    if (!preset.empty() && db.get("SELECT 1 FROM staff WHERE id = ?1 AND org_id = ?2", preset, ctx.orgId())) {
      technician = preset;
    }
  }

  // Comes after the checks above, so input they refuse does not reach the number sequence.
  const documents::TakenNumber number = documents::nextDocumentNumber(db, ctx.orgId(), "repair_job");
  const std::string id = data::newId();
  // The status is written as 'received' to match the history entry added next, and ?22 sets the
  // created and updated times to the same moment.
  db.run(
      "INSERT INTO repair_job (id, org_id, seq, number, party_id, received_on, device_type, device_other, brand, "
      "model, serial, accessories, accessories_other, condition, faults, work_to_do, instructions, technician_id, "
      "estimate, status, photos, created_by, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
      "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, 'received', ?20, ?21, ?22, ?22)",
      id, ctx.orgId(), number.seq, number.number, fields.partyId, fields.receivedOn, fields.deviceType,
      fields.deviceOther, fields.brand, fields.model, fields.serial, fields.accessories, fields.accessoriesOther,
      fields.condition, fields.faults, fields.workToDo, fields.instructions, technician, fields.estimate,
      fields.photos, ctx.currentStaffId(), ctx.now());
  addEvent(ctx, id, "received", std::nullopt);
  if (withAdvance) {
    recordAdvance(ctx, readJob(ctx, id), args.advance->amount, args.advance->methodId, std::nullopt);
  }
  return {{"id", id}};
}

}  // namespace vorn::areas::repairs
