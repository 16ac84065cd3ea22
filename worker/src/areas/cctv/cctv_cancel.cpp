// cctvCancel: the project is given up; the stock sent counts as back in the shop and the
// serial numbers at the site go back in stock. The moves stay as they were, for the record.
#include "areas/cctv/plan.hpp"
#include "areas/inventory/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

using data::DomainError;
using nlohmann::json;

json cctvCancel(Ctx& ctx, const CctvCancelArgs& args) {
  const Project project = loadProject(ctx, args.id);
  if (project.status == "void") throw DomainError("cctv.locked", "This project is completed, so it cannot change.");
  if (project.invoiceId || !liveInvoices(ctx, project).empty()) {
    throw DomainError("cctv.has_invoice", "This project has an invoice, so it cannot change.");
  }
  const std::vector<Move> moves = loadMoves(ctx, project.id);
  std::vector<std::string> live;
  for (const Move& move : moves) {
    if (!move.voided) live.push_back(move.id);
  }
  voidMoveStock(ctx, live);
  const std::string today = inventory::todayOf(ctx);
  for (const data::Row& row : ctx.db().all("SELECT id FROM product_serial WHERE cctv_project_id = ?1 ORDER BY id",
                                           project.id)) {
    serialToStock(ctx, project, row.get<std::string>(0), "cancelled", today);
  }
  setStatus(ctx, project.id, "void");
  addEvent(ctx, project.id, "cancelled");
  return nullptr;
}

}  // namespace vorn::areas::cctv
