// cctvDelete: only a project that never moved stock, never had an invoice and never took
// money (a reversed advance still counts) goes, with its plan and history.
#include "areas/cctv/plan.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

using nlohmann::json;

json cctvDelete(Ctx& ctx, const CctvDeleteArgs& args) {
  const Project project = loadProject(ctx, args.id);
  auto& db = ctx.db();
  if (project.invoiceId || db.get("SELECT 1 FROM cctv_move WHERE project_id = ?1 LIMIT 1", project.id) ||
      db.get("SELECT 1 FROM cctv_event WHERE project_id = ?1 AND kind IN ('completed','invoice_cancelled') LIMIT 1",
             project.id) ||
      db.get("SELECT 1 FROM payment WHERE cctv_project_id = ?1 LIMIT 1", project.id)) {
    throw data::DomainError("cctv.has_history",
                            "This project has sent items, an invoice or payments, so it cannot be deleted.");
  }
  db.run("DELETE FROM cctv_project WHERE id = ?1", project.id);
  return nullptr;
}

}  // namespace vorn::areas::cctv
