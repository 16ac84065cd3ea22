// cctvCreate: a new open project with its plan; then, when asked, everything sent at once or
// the project completed at once, in the same transaction.
#include "areas/cctv/plan.hpp"
#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/settings/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::cctv {

using nlohmann::json;

json cctvCreate(Ctx& ctx, const CctvCreateArgs& args) {
  // The switch is checked before anything is written, and a settings object without the key counts
  // as switched off.
  const json settings = settings::readSettings(ctx.db(), ctx.orgId());
  if (!settings.value("cctvEnabled", false)) {
    throw data::DomainError("cctv.module_off", "CCTV Projects is switched off.");
  }
  checkDetails(ctx, args.input);
  const std::string id = data::newId();
  // Taken after checkDetails, so input that it refuses by throwing does not use up a number.
  const documents::TakenNumber number = documents::nextDocumentNumber(ctx.db(), ctx.orgId(), "cctv_project");
  const std::string startedOn = args.input.startedOn.value_or(inventory::todayOf(ctx));
  // Created and updated times share one value, ?11. The invoice and completion columns are not
  // named here, so they start at their column defaults.
  ctx.db().run(
      "INSERT INTO cctv_project (id, org_id, seq, number, name, site, party_id, status, started_on, note, "
      "created_by, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'open', ?8, ?9, ?10, ?11, ?11)",
      id, ctx.orgId(), number.seq, number.number, args.input.name, args.input.site, args.input.partyId, startedOn,
      args.input.note, ctx.currentStaffId(), ctx.now());
  // The project row and its plan must both be stored before the step below, because
  // completeProject reads the project, items and moves back from the database.
  savePlan(ctx, id, args.input);
  addEvent(ctx, id, "created");
  json out = {{"id", id}};
  // Any other value of then leaves the project open with just its plan.
  if (args.then == "send") {
    sendToSite(ctx, id, std::nullopt, std::nullopt, std::nullopt);
  } else if (args.then == "complete") {
    // With no date given the completion falls on today. The invoice number in the second half of
    // the pair is dropped, and a throw here fails the whole creation.
    out["documentId"] = completeProject(ctx, id, std::nullopt).first;
  }
  return out;
}

}  // namespace vorn::areas::cctv
