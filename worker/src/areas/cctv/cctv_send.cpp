// cctvSend: one entry of stock sent to the site. Each line's stock leaves as an adjustment
// linked to its move, taking batches as a sale would and partner-owned units as a sale
// would; its serial numbers are placed at the site.
#include <set>

#include "areas/cctv/plan.hpp"
#include "areas/inventory/services.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::cctv {

using data::DomainError;
using nlohmann::json;

// An absent list and an empty one differ: without a list, everything still left of the plan is
// sent, while an empty list is refused as nothing to send. Lines are checked and written in turn
// under one entryId, so the caller must hold a transaction that a throw rolls back.
std::string sendToSite(data::OperationContext& ctx, const std::string& projectId,
                       const std::optional<std::string>& occurredOn, const std::optional<std::string>& note,
                       const std::optional<std::vector<CctvMoveLine>>& given) {
  auto& db = ctx.db();
  const Project project = loadProject(ctx, projectId);
  requireChangeable(ctx, project);
  const std::vector<Item> items = loadItems(ctx, project.id);
  std::vector<Move> moves = loadMoves(ctx, project.id);
  const std::string on = occurredOn.value_or(inventory::todayOf(ctx));

  std::vector<CctvMoveLine> lines;
  if (given) {
    lines = *given;
  } else {
    for (const Item& item : items) {
      if (item.service) continue;
      // Measured against what is at the site now, so units that came back count as left again:
      // 10000 planned with 4000 at the site gives 6000.
      const Quantity left = item.qty - siteOf(moves, item.id).atSite();
      if (left <= 0) continue;
      CctvMoveLine line;
      line.itemId = item.id;
      line.qty = left;
      std::vector<std::string> serials;
      for (const json& pick : item.serialPicks) {
        // Stops before the serials would stand for more units than are left: with left at 1500 the
        // first serial fits, and a second would need 2000.
        if (static_cast<Quantity>(serials.size() + 1) * 1000 > left) break;
        // A planned serial that has since been sold or placed at a site is passed over instead of
        // refusing the send; its unit still goes, without a serial number. Product and
        // organization are checked with the given serials below.
        if (pick.is_string() && db.get("SELECT 1 FROM product_serial WHERE id = ?1 AND status = 'in_stock' AND "
                                       "cctv_project_id IS NULL",
                                       pick.get<std::string>())) {
          serials.push_back(pick.get<std::string>());
        }
      }
      line.serialIds = serials;
      lines.push_back(std::move(line));
    }
  }
  if (lines.empty()) throw DomainError("cctv.nothing_to_send", "Nothing is left to send.");

  const std::string entryId = data::newId();
  std::set<std::string> touched;
  for (const CctvMoveLine& line : lines) {
    const Item* item = nullptr;
    for (const Item& candidate : items) {
      if (candidate.id == line.itemId) item = &candidate;
    }
    if (!item) throw DomainError("cctv.invalid_item", "This item is not valid.");
    if (item->service) throw DomainError("cctv.service_not_sent", "Services are not sent to the site.");
    if (line.qty <= 0 || (!item->allowFraction && line.qty % 1000 != 0)) {
      throw DomainError("cctv.invalid_item", "This item is not valid.");
    }
    // moves already holds the earlier lines of this entry, so two lines for one item are held to
    // the plan together: with 4000 planned, 3000 and then 2000 is refused at the second.
    if (siteOf(moves, item->id).atSite() + line.qty > item->qty) {
      throw DomainError("cctv.send_exceeds_qty", "That is more than is left to send.");
    }
    const std::vector<std::string> serials = line.serialIds.value_or(std::vector<std::string>{});
    if (!serials.empty()) {
      if (!item->trackSerials) throw DomainError("serial.not_tracked", "This product does not track serial numbers.");
      // Fewer serials than units is allowed: 2000 with one serial sends one numbered and one
      // unnumbered unit, but two serials need at least 2000.
      if (static_cast<Quantity>(serials.size()) * 1000 > line.qty) {
        throw DomainError("cctv.invalid_item", "This item is not valid.");
      }
      std::set<std::string> distinct(serials.begin(), serials.end());
      if (distinct.size() != serials.size()) throw DomainError("serial.unavailable", "This serial number is not in stock.");
      for (const std::string& serialId : serials) {
        auto row = db.get("SELECT product_id, status, cctv_project_id FROM product_serial WHERE id = ?1 AND org_id = ?2",
                          serialId, ctx.orgId());
        // An unknown id, or one of another organization, gets the same answer as a serial of
        // another product.
        if (!row || row->get<std::string>(0) != item->productId) {
          throw DomainError("serial.wrong_product", "This serial number belongs to another product.");
        }
        if (row->get<std::string>(1) != "in_stock" || !row->isNull(2)) {
          throw DomainError("serial.unavailable", "This serial number is not in stock.");
        }
      }
    }
    const auto picks = line.batchPicks.value_or(std::vector<CctvMoveLineBatchPicksItem>{});

    Move move;
    move.id = data::newId();
    move.itemId = item->id;
    move.entryId = entryId;
    move.kind = "send";
    move.qty = line.qty;
    move.serialIds = serials;
    move.occurredOn = on;
    move.note = note;
    move.createdAt = ctx.now();
    if (!item->inventory) {
      if (!picks.empty()) throw DomainError("batch.not_tracked", "This product does not keep batches.");
      move.noStock = true;
    } else {
      // Read before this line's stock is posted, so the move keeps the average cost the units had
      // while still in the shop.
      move.unitCost = inventory::stockPosition(ctx, item->productId).avgCost;
      // Partner-owned units leave as a sale takes them: the shop's own first, then partners
      // oldest first.
      partner_stock::IssueSplit split;
      split.qty = line.qty;
      split.shopAvailable = partner_stock::shopHolding(ctx, item->productId);
      split.partners = partner_stock::partnerHoldings(ctx, item->productId);
      split.negativeAllowed = inventory::allowsNegativeStock(ctx);
      for (const partner_stock::OwnerShare& share : partner_stock::splitIssue(split)) {
        // A share without an owner comes from the shop's own stock and is not kept on the move.
        if (!share.ownerId) continue;
        Money cost = 0;
        for (const partner_stock::PartnerHolding& h : split.partners) {
          if (h.partnerId == *share.ownerId) cost = partner_stock::averageUnitCost(h);
        }
        move.owners.push_back({*share.ownerId, share.qty, cost});
      }
      // These are only the batches asked for; postMoveStock is given them, and the list is
      // replaced afterwards by what was taken.
      for (const auto& pick : picks) move.batches.push_back({pick.batchId, pick.qty});
    }
    // The move row first: its stock movement names it.
    db.run("INSERT INTO cctv_move (id, org_id, project_id, item_id, entry_id, kind, qty, parts, occurred_on, note, "
           "\"by\", created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'send', ?6, '{}', ?7, ?8, ?9, ?10)",
           move.id, ctx.orgId(), project.id, item->id, entryId, move.qty, on, note, ctx.currentStaffId(), ctx.now());
    if (!move.noStock) {
      const std::string movementId = postMoveStock(ctx, project, *item, move);
      // What the batch rules actually took, kept for returns and for the invoice.
      move.batches.clear();
      // Stock that leaves is stored as a negative quantity, so the sign is turned: -2000 becomes a
      // part of 2000. The rowid order keeps the batches as they were written.
      for (const data::Row& part : db.all("SELECT batch_id, -qty FROM stock_batch_move WHERE movement_id = ?1 "
                                          "ORDER BY rowid",
                                          movementId)) {
        move.batches.push_back({part.get<std::string>(0), part.get<std::int64_t>(1)});
      }
      touched.insert(item->productId);
    }
    // Also runs for a move without stock, since the serials are tracked apart from the quantities.
    for (const std::string& serialId : serials) serialToSite(ctx, project, serialId, "Sent to site", on);
    // Replaces the empty parts of the insert, now that the batches taken are known; returns are
    // worked out from these stored moves.
    db.run("UPDATE cctv_move SET parts = ?2 WHERE id = ?1", move.id, partsJson(move).dump());
    moves.push_back(move);
  }
  // Checked once for each product after all lines are posted, not after each line.
  checkLots(ctx, touched);
  setStatus(ctx, project.id, "at_site");
  addEvent(ctx, project.id, "sent", std::nullopt, note);
  return entryId;
}

json cctvSend(Ctx& ctx, const CctvSendArgs& args) {
  return {{"entryId", sendToSite(ctx, args.id, args.occurredOn, args.note, args.lines)}};
}

}  // namespace vorn::areas::cctv
