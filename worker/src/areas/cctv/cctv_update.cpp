// cctvUpdate: a changeable project's details and plan, against the version the form loaded.
#include "areas/cctv/plan.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

using data::DomainError;
using nlohmann::json;

// Runs its refusals first, from a stale form to a locked customer, then writes the items through
// savePlan and the project row last. Each save raises the version by one, so a form loaded at
// version 4 is refused once another save has made it 5. Input without an expected version skips
// that test.
json cctvUpdate(Ctx& ctx, const CctvUpdateArgs& args) {
  const Project project = loadProject(ctx, args.id);
  if (args.input.expectedVersion && *args.input.expectedVersion != project.version) {
    throw DomainError("cctv.changed", "This project was changed on another screen; open it again.");
  }
  requireChangeable(ctx, project);
  checkDetails(ctx, args.input);
  if (args.input.partyId != project.partyId &&
      ctx.db().get("SELECT 1 FROM payment WHERE cctv_project_id = ?1 AND reversed_at IS NULL LIMIT 1", project.id)) {
    throw DomainError("cctv.party_locked", "The customer cannot change while the project has an advance or an invoice.");
  }
  savePlan(ctx, project.id, args.input);
  // A missing start date keeps the stored one, while a missing note clears the old note.
  ctx.db().run(
      "UPDATE cctv_project SET name = ?2, site = ?3, party_id = ?4, started_on = coalesce(?5, started_on), "
      "note = ?6, updated_at = ?7, version = version + 1 WHERE id = ?1",
      project.id, args.input.name, args.input.site, args.input.partyId, args.input.startedOn, args.input.note,
      ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::cctv
