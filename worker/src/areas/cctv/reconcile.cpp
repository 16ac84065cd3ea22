// The repair of CCTV projects after an online sync pulled changes from another device (see
// services.hpp). One project at a time, each in its own savepoint.
#include <algorithm>

#include "areas/cctv/plan.hpp"
#include "areas/cctv/services.hpp"
#include "areas/inventory/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

namespace {

// Answers whether anything changed.
bool repairProject(data::OperationContext& ctx, const std::string& projectId) {
  auto& db = ctx.db();
  bool changed = false;
  Project project = loadProject(ctx, projectId);
  const bool cancelled =
      db.get("SELECT 1 FROM cctv_event WHERE project_id = ?1 AND kind = 'cancelled'", project.id).has_value();
  const std::vector<std::string> live = liveInvoices(ctx, project);
  // 1. Status, invoice and completion date.
  std::string status;
  std::optional<std::string> invoice = project.invoiceId;
  std::optional<std::string> completedOn = project.completedOn;
  if (cancelled) {
    status = "void";
    if (invoice && std::find(live.begin(), live.end(), *invoice) == live.end()) invoice.reset();
  } else if (!live.empty()) {
    status = "completed";
    invoice = live.front();
    for (const std::string& id : live) {
      if (db.get("SELECT 1 FROM payment WHERE document_id = ?1 AND cctv_project_id = ?2 AND reversed_at IS NULL",
                 id, project.id)) {
        invoice = id;
        break;
      }
    }
    completedOn = db.get("SELECT issue_date FROM document WHERE id = ?1", *invoice)->get<std::string>(0);
  } else {
    status = statusByMoves(ctx, project.id);
    invoice.reset();
    completedOn.reset();
  }
  if (status != project.status || invoice != project.invoiceId || completedOn != project.completedOn) {
    db.run("UPDATE cctv_project SET status = ?2, invoice_document_id = ?3, completed_on = ?4, updated_at = ?5, "
           "version = version + 1 WHERE id = ?1",
           project.id, status, invoice, completedOn, ctx.now());
    project.status = status;
    project.invoiceId = invoice;
    project.completedOn = completedOn;
    changed = true;
  }
  // 2. Site stock: one live movement per live move while the project is open or at the site.
  const std::vector<Item> items = loadItems(ctx, project.id);
  const std::vector<Move> moves = loadMoves(ctx, project.id);
  const bool atSite = status == "open" || status == "at_site";
  inventory::StockPosting extra;
  std::set<std::string> touched;
  for (const Move& move : moves) {
    std::vector<std::string> movements = liveMovementsOf(ctx, move.id);
    const std::size_t keep = atSite && !move.voided ? 1 : 0;
    for (std::size_t i = keep; i < movements.size(); ++i) extra.voids.push_back(movements[i]);
  }
  if (!extra.voids.empty()) {
    inventory::postStock(ctx, extra);
    changed = true;
  }
  if (atSite) {
    for (const Move& move : moves) {
      if (move.voided || move.noStock || !liveMovementsOf(ctx, move.id).empty()) continue;
      for (const Item& item : items) {
        if (item.id != move.itemId || !item.inventory) continue;
        postMoveStock(ctx, project, item, move, " (after sync)");
        touched.insert(item.productId);
        changed = true;
      }
    }
  }
  // 3. Serial numbers: the site's linked again, others let go.
  const std::string today = inventory::todayOf(ctx);
  std::set<std::string> onSite;
  if (atSite) {
    for (const Item& item : items) {
      for (const std::string& serialId : siteOf(moves, item.id).serialIds) {
        onSite.insert(serialId);
        auto serial = db.get("SELECT status, cctv_project_id FROM product_serial WHERE id = ?1", serialId);
        if (!serial || serial->get<std::optional<std::string>>(1) == project.id) continue;
        if (serial->get<std::string>(0) == "sold") continue;
        serialToSite(ctx, project, serialId, "Brought in step (after sync)", today);
        changed = true;
      }
    }
  }
  for (const data::Row& row :
       db.all("SELECT id FROM product_serial WHERE cctv_project_id = ?1 ORDER BY id", project.id)) {
    const std::string serialId = row.get<std::string>(0);
    if (onSite.count(serialId)) continue;
    serialToStock(ctx, project, serialId, "back in stock", today);
    changed = true;
  }
  checkLots(ctx, touched);
  return changed;
}

}  // namespace

ReconcileResult reconcileCctvAfterSync(data::OperationContext& ctx, const std::vector<std::string>& skip) {
  ReconcileResult result;
  std::vector<std::string> ids;
  for (const data::Row& row :
       ctx.db().all("SELECT id FROM cctv_project WHERE org_id = ?1 ORDER BY created_at, id", ctx.orgId())) {
    ids.push_back(row.get<std::string>(0));
  }
  for (const std::string& id : ids) {
    if (std::find(skip.begin(), skip.end(), id) != skip.end()) continue;
    try {
      if (ctx.db().transaction([&] { return repairProject(ctx, id); })) ++result.repaired;
    } catch (const data::DomainError& error) {
      result.conflicts.push_back({id, "CCTV stock: " + std::string(error.what())});
    }
  }
  return result;
}

}  // namespace vorn::areas::cctv
