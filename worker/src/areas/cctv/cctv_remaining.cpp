// cctvRemaining: the user's note of unused items left at the site, which the return dialog
// offers as the quantities to return. It changes no stock and no bill.
#include "areas/cctv/plan.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

using nlohmann::json;

json cctvRemaining(Ctx& ctx, const CctvRemainingArgs& args) {
  const Project project = loadProject(ctx, args.id);
  requireChangeable(ctx, project);
  const std::vector<Item> items = loadItems(ctx, project.id);
  const std::vector<Move> moves = loadMoves(ctx, project.id);
  for (const CctvRemainingLine& line : args.lines) {
    const Item* item = nullptr;
    for (const Item& candidate : items) {
      if (candidate.id == line.itemId) item = &candidate;
    }
    if (!item) throw data::DomainError("cctv.invalid_item", "This item is not valid.");
    if (!line.qty) {
      ctx.db().run("UPDATE cctv_project_item SET remaining_note = NULL WHERE id = ?1", item->id);
      continue;
    }
    if (*line.qty < 0 || *line.qty > siteOf(moves, item->id).atSite()) {
      throw data::DomainError("cctv.remaining_invalid", "Enter a valid quantity for what stays at the site.");
    }
    json seen = json::array();
    for (const Move& move : moves) {
      if (!move.voided && move.itemId == item->id) seen.push_back(move.id);
    }
    ctx.db().run("UPDATE cctv_project_item SET remaining_note = ?2 WHERE id = ?1", item->id,
                 json({{"qty", *line.qty}, {"seen", seen}}).dump());
  }
  ctx.db().run("UPDATE cctv_project SET updated_at = ?2, version = version + 1 WHERE id = ?1", project.id, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::cctv
