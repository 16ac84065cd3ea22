// cctvComplete: what stayed at the site billed on one invoice, issued at once. The project's
// own stock movements are voided and its serial numbers released, so that the invoice takes
// the same stock, batches, owners and serial numbers; all of it in the command's one
// transaction, so an issue that fails leaves the site as it was.
#include <set>

#include "areas/cctv/plan.hpp"
#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

using data::DomainError;
using nlohmann::json;

std::pair<std::string, std::string> completeProject(data::OperationContext& ctx, const std::string& projectId,
                                                    const std::optional<std::string>& completedOn) {
  auto& db = ctx.db();
  const Project project = loadProject(ctx, projectId);
  requireChangeable(ctx, project);
  const std::vector<Item> items = loadItems(ctx, project.id);
  const std::vector<Move> moves = loadMoves(ctx, project.id);
  const std::string on = completedOn.value_or(inventory::todayOf(ctx));
  std::vector<std::string> live;
  for (const Move& move : moves) {
    if (move.voided) continue;
    if (on < move.occurredOn) {
      throw DomainError("cctv.date_before_moves", "The date cannot be before the items were sent.");
    }
    live.push_back(move.id);
  }
  for (const Item& item : items) {
    const Site site = siteOf(moves, item.id);
    if (site.returned > site.sent) throw DomainError("cctv.over_returned", "More was returned than was sent.");
  }
  const Billing billing = billingOf(items, moves);
  if (billing.lines.empty()) throw DomainError("cctv.nothing_to_bill", "Nothing is left to bill on this project.");

  // The site lets go of its stock and serial numbers: the invoice takes them.
  voidMoveStock(ctx, live);
  for (const BillLine& line : billing.lines) {
    for (const std::string& serialId : line.serialIds) {
      auto serial = db.get("SELECT cctv_project_id FROM product_serial WHERE id = ?1", serialId);
      if (serial && serial->get<std::optional<std::string>>(0) == project.id) {
        serialToStock(ctx, project, serialId, "billed", on);
      }
    }
  }

  json lines = json::array();
  for (const BillLine& line : billing.lines) {
    const Item& item = *line.item;
    json out = {{"productId", item.productId},
                {"description", item.description},
                {"unit", item.unit ? json(*item.unit) : json(nullptr)},
                {"qty", line.qty},
                {"rate", item.rate},
                {"taxIds", item.taxIds},
                {"cctvItemId", item.id},
                {"serialIds", line.serialIds}};
    if (item.discountKind == "percent") {
      out["discount"] = {{"kind", "percent"}, {"bp", item.discountValue}};
    } else if (item.discountKind == "amount") {
      out["discount"] = {{"kind", "amount"}, {"minor", line.discount}};
    }
    json picks = json::array();
    for (const BatchPart& b : line.batches) {
      if (b.batchId) picks.push_back({{"batchId", *b.batchId}, {"qty", b.qty}});
    }
    if (!picks.empty()) out["batchPicks"] = picks;
    // A line names one owner: the site's only partner when it alone holds the whole line.
    if (line.owners.size() == 1 && line.owners[0].qty >= line.qty) out["partnerId"] = line.owners[0].partnerId;
    if (item.service && item.technicianId) {
      json technician = {{"staffId", *item.technicianId}};
      if (item.commissionKind) technician["commission"] = {{"kind", *item.commissionKind}, {"value", item.commissionValue}};
      out["technician"] = technician;
    }
    lines.push_back(out);
  }
  const json draft = {{"type", "invoice"},
                      {"partyId", project.partyId},
                      {"issueDate", on},
                      {"discountLevel", "item"},
                      {"note", "CCTV project " + project.number},
                      {"lines", lines}};
  const std::string documentId = documents::createDraftDocument(ctx, documents::draftInputOf(draft));
  // Recorded before the issue, so that the issue's hooks find the project and apply its
  // advances.
  db.run("UPDATE cctv_project SET invoice_document_id = ?2, completed_on = ?3, status = 'completed', "
         "updated_at = ?4, version = version + 1 WHERE id = ?1",
         project.id, documentId, on, ctx.now());
  const std::string number = documents::issueDocument(ctx, documentId);
  addEvent(ctx, project.id, "completed", documentId, std::nullopt, json(live));
  return {documentId, number};
}

json cctvComplete(Ctx& ctx, const CctvCompleteArgs& args) {
  auto [documentId, number] = completeProject(ctx, args.id, args.completedOn);
  return {{"documentId", documentId}, {"number", number}};
}

}  // namespace vorn::areas::cctv
