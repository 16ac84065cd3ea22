// cctvReturn: one entry of items taken back from the site. Stock comes back at the average
// cost of what was sent for the item, into the batches at the site (the last in batch order
// first) and to the owners in the reverse order of sending; the serial numbers that came
// back are in stock again.
#include <set>

#include "areas/cctv/plan.hpp"
#include "areas/inventory/services.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::cctv {

using data::DomainError;
using nlohmann::json;

// Each line is checked and written before the next one is looked at, so a refusal on a later line
// comes after the writes of earlier ones; the caller must run the whole command in one
// transaction. All lines share one entryId, which is what cctvUndo takes.
json cctvReturn(Ctx& ctx, const CctvReturnArgs& args) {
  auto& db = ctx.db();
  const Project project = loadProject(ctx, args.id);
  requireChangeable(ctx, project);
  if (args.lines.empty()) throw DomainError("cctv.invalid_item", "This item is not valid.");
  const std::vector<Item> items = loadItems(ctx, project.id);
  std::vector<Move> moves = loadMoves(ctx, project.id);
  const std::string on = args.occurredOn.value_or(inventory::todayOf(ctx));
  const std::string entryId = data::newId();
  std::set<std::string> touched;
  for (const CctvMoveLine& line : args.lines) {
    const Item* item = nullptr;
    for (const Item& candidate : items) {
      if (candidate.id == line.itemId) item = &candidate;
    }
    // Quantities are in thousandths of a unit: 1000 is one unit, and 1500 passes only for an item
    // that allows fractions.
    if (!item || item->service || line.qty <= 0 || (!item->allowFraction && line.qty % 1000 != 0)) {
      throw DomainError("cctv.invalid_item", "This item is not valid.");
    }
    // Worked out again for each line from moves, which the end of the loop extends. With 4000 at
    // the site, a line of 3000 leaves 1000 for a second line of the same item, so 2000 there is
    // refused.
    const Site site = siteOf(moves, item->id);
    if (line.qty > site.atSite()) throw DomainError("cctv.return_exceeds_sent", "That is more than was sent to the site.");
    // The dates compare as text, which needs them in year-month-day form; a return on the day of
    // the first send passes.
    if (site.firstSendOn && on < *site.firstSendOn) {
      throw DomainError("cctv.date_before_moves", "The date cannot be before the items were sent.");
    }
    const std::vector<std::string> serials = line.serialIds.value_or(std::vector<std::string>{});
    const std::set<std::string> atSite(site.serialIds.begin(), site.serialIds.end());
    const std::set<std::string> distinct(serials.begin(), serials.end());
    for (const std::string& serialId : serials) {
      if (!atSite.count(serialId)) {
        throw DomainError("cctv.pick_return_serials", "Choose the serial numbers of the returned units.");
      }
    }
    // plainBack is the part that no serial number accounts for. With 3000 at the site and two
    // serials among them, plainAtSite is 1000: returning 2000 with one serial leaves plainBack at
    // 1000 and passes, while returning 2000 with none is refused for a tracked item. The distinct
    // check keeps one serial given twice from counting as two units.
    const Quantity plainBack = line.qty - static_cast<Quantity>(serials.size()) * 1000;
    const Quantity plainAtSite = site.atSite() - static_cast<Quantity>(site.serialIds.size()) * 1000;
    if (distinct.size() != serials.size() || plainBack < 0 || (item->trackSerials && plainBack > plainAtSite)) {
      throw DomainError("cctv.pick_return_serials", "Choose the serial numbers of the returned units.");
    }

    Move move;
    move.id = data::newId();
    move.itemId = item->id;
    move.entryId = entryId;
    move.kind = "return";
    move.qty = line.qty;
    move.serialIds = serials;
    move.occurredOn = on;
    move.note = args.note;
    move.createdAt = ctx.now();
    if (!item->inventory || !site.tookStock) {
      move.noStock = true;
    } else {
      move.unitCost = site.averageSendCost;
      // Batches come back from those at the site, the last taken first.
      std::vector<inventory::BatchTake> took;
      for (auto it = site.batches.rbegin(); it != site.batches.rend(); ++it) took.push_back({it->batchId, it->qty});
      Quantity batched = 0;
      for (const auto& t : took) batched += t.qty;
      // Units sent without a batch cannot go back into one: returning 5000 when 3000 at the site
      // is batched asks returnPick for 3000.
      if (batched > 0) {
        for (const inventory::BatchTake& back : inventory::returnPick(std::min(line.qty, batched), took, {})) {
          move.batches.push_back({back.batchId, back.qty});
        }
      }
      std::vector<partner_stock::OwnerShare> sold;
      for (const OwnerPart& owner : site.owners) sold.push_back({owner.partnerId, owner.qty});
      for (const partner_stock::OwnerShare& share : partner_stock::splitReturn(line.qty, sold)) {
        // A share without an owner is the shop's own; the move keeps only the partners' shares.
        if (!share.ownerId) continue;
        Money cost = 0;
        for (const OwnerPart& owner : site.owners) {
          if (owner.partnerId == *share.ownerId) cost = owner.unitCost;
        }
        move.owners.push_back({*share.ownerId, share.qty, cost});
      }
    }
    // The batches and owners are already chosen, so parts is written complete here, where a send
    // fills it in after its stock is posted.
    db.run("INSERT INTO cctv_move (id, org_id, project_id, item_id, entry_id, kind, qty, parts, occurred_on, note, "
           "\"by\", created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'return', ?6, ?7, ?8, ?9, ?10, ?11)",
           move.id, ctx.orgId(), project.id, item->id, entryId, move.qty, partsJson(move).dump(), on, args.note,
           ctx.currentStaffId(), ctx.now());
    if (!move.noStock) {
      postMoveStock(ctx, project, *item, move);
      touched.insert(item->productId);
    }
    for (const std::string& serialId : serials) serialToStock(ctx, project, serialId, "Returned from site", on);
    moves.push_back(move);
  }
  checkLots(ctx, touched);
  setStatus(ctx, project.id, "at_site");
  addEvent(ctx, project.id, "returned", std::nullopt, args.note);
  return {{"entryId", entryId}};
}

}  // namespace vorn::areas::cctv
