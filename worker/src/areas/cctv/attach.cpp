// At every attach the documents area's service-work slot of CCTV projects is filled: the
// project's advances go on its invoice when it is issued, and a voided invoice lets go of
// its project (or hands it to the project's other live invoice).
#include "areas/cctv/operations.generated.hpp"
#include "areas/cctv/plan.hpp"
#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/payments/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

namespace {

void afterIssue(data::OperationContext& ctx, const documents::ServiceDocument& doc) {
  if (doc.type != "invoice") return;
  if (!ctx.db().get("SELECT 1 FROM cctv_project WHERE invoice_document_id = ?1", doc.id)) return;
  payments::applyJobAdvances(ctx, doc.id);
}

// The invoice is void: the site's stock movements of the live moves are written again and
// the serial numbers at the site placed there again.
void backToSite(data::OperationContext& ctx, const Project& project) {
  const std::vector<Item> items = loadItems(ctx, project.id);
  const std::vector<Move> moves = loadMoves(ctx, project.id);
  std::set<std::string> touched;
  for (const Move& move : moves) {
    if (move.voided || move.noStock || !liveMovementsOf(ctx, move.id).empty()) continue;
    for (const Item& item : items) {
      if (item.id != move.itemId || !item.inventory) continue;
      postMoveStock(ctx, project, item, move);
      touched.insert(item.productId);
    }
  }
  const std::string today = inventory::todayOf(ctx);
  for (const Item& item : items) {
    for (const std::string& serialId : siteOf(moves, item.id).serialIds) {
      auto serial = ctx.db().get("SELECT status, cctv_project_id FROM product_serial WHERE id = ?1", serialId);
      if (serial && serial->get<std::optional<std::string>>(1) == project.id) continue;
      if (!serial || serial->get<std::string>(0) != "in_stock" || !serial->isNull(1)) {
        throw data::DomainError("serial.unavailable", "This serial number is not in stock.");
      }
      serialToSite(ctx, project, serialId, "Invoice cancelled", today);
    }
  }
  checkLots(ctx, touched);
}

void afterVoid(data::OperationContext& ctx, const documents::ServiceDocument& doc) {
  if (doc.type != "invoice") return;
  auto row = ctx.db().get(
      "SELECT id FROM cctv_project WHERE invoice_document_id = ?1 UNION SELECT project_id FROM cctv_event "
      "WHERE kind = 'completed' AND document_id = ?1 LIMIT 1",
      doc.id);
  if (!row) return;
  Project project = loadProject(ctx, row->get<std::string>(0));
  if (project.invoiceId && *project.invoiceId != doc.id) {
    // An earlier invoice of the project was voided; the one it points to stands.
    addEvent(ctx, project.id, "invoice_cancelled", doc.id);
    return;
  }
  addEvent(ctx, project.id, "invoice_cancelled", doc.id);
  const std::vector<std::string> others = liveInvoices(ctx, project);
  if (!others.empty()) {
    // The project's other live invoice becomes its invoice.
    auto other = ctx.db().get("SELECT issue_date FROM document WHERE id = ?1", others.front());
    ctx.db().run("UPDATE cctv_project SET invoice_document_id = ?2, completed_on = ?3, status = CASE WHEN status = "
                 "'void' THEN status ELSE 'completed' END, updated_at = ?4, version = version + 1 WHERE id = ?1",
                 project.id, others.front(), other->get<std::string>(0), ctx.now());
    return;
  }
  ctx.db().run("UPDATE cctv_project SET invoice_document_id = NULL, completed_on = CASE WHEN status = 'void' THEN "
               "completed_on END, updated_at = ?2, version = version + 1 WHERE id = ?1",
               project.id, ctx.now());
  if (project.status == "void") return;
  project.invoiceId.reset();
  setStatus(ctx, project.id, statusByMoves(ctx, project.id));
  backToSite(ctx, project);
}

}  // namespace

void onAttach(data::Database&) {
  documents::fillServiceHooks(documents::ServiceArea::kCctv, {.afterIssue = afterIssue, .afterVoid = afterVoid});
}

}  // namespace vorn::areas::cctv
