// repairForm: what the intake and edit form opens with.
#include "areas/documents/services.hpp"
#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::repairs {

using nlohmann::json;

// Collects what the form needs for a new job or an existing one. Without an id, job and partyName
// stay null and locked stays false; the staff, methods and next number are read either way.
json repairForm(Ctx& ctx, const RepairFormArgs& args) {
  auto& db = ctx.db();
  json job = nullptr;
  json partyName = nullptr;
  bool locked = false;
  if (args.id) {
    job = jobRecord(ctx, *args.id);
    if (auto party = db.get("SELECT name FROM party WHERE id = ?1", job["partyId"].get<std::string>())) {
      partyName = party->get<std::string>(0);
    }
    // Only standing advances lock the form, so reversing the last one unlocks it if there is no
    // invoice.
    locked = job["invoiceDocumentId"].is_string() || hasAdvance(ctx, *args.id, true);
  }
  const json settings = settings::readSettings(db, ctx.orgId());
  const std::string preset = settings.value("repairTechnicianId", std::string());
  const json staff = staffList(ctx);
  // A preset technician who is no longer in the staff list is returned as null, in line with
  // repairCreate.
  bool presetKnown = false;
  for (const json& member : staff) presetKnown = presetKnown || member["id"] == preset;
  json methods = methodList(ctx);
  // The next number is a preview; repairCreate takes its own on saving, so the two can differ.
  return {{"job", job},
          {"partyName", partyName},
          {"locked", locked},
          {"nextNumber", documents::previewDocumentNumber(db, ctx.orgId(), "repair_job")},
          {"staff", staff},
          {"defaultTechnicianId", presetKnown ? json(preset) : json()},
          {"methods", methods["methods"]},
          {"defaultMethodId", methods["defaultMethodId"]}};
}

}  // namespace vorn::areas::repairs
