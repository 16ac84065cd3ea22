// cctvPreview: the bill completion would make now, with each line's discount and taxes as the
// invoice will carry them, the advances not yet applied and the earliest completion date the
// moves allow.
#include <set>

#include "areas/cctv/plan.hpp"
#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"

namespace vorn::areas::cctv {

using nlohmann::json;

// Writes nothing. It passes the same loaded items and moves through billingOf as completeProject
// does, so a change to how completion builds its lines has to be made here too.
json cctvPreview(Ctx& ctx, const CctvPreviewArgs& args) {
  const Project project = loadProject(ctx, args.id);
  const std::vector<Item> items = loadItems(ctx, project.id);
  const std::vector<Move> moves = loadMoves(ctx, project.id);
  const Billing billing = billingOf(items, moves);
  // The totals as the invoice will have them: each item's discount and taxes, item-level.
  documents::TotalsInput totalsInput;
  // Must agree with the discountLevel "item" that completeProject puts in the draft, or the totals
  // shown would be worked out differently from the invoice.
  totalsInput.itemLevel = true;
  // Gathers the tax ids of all lines without repeats, so a tax shared by several lines is read and
  // passed on once.
  std::set<std::string> taxIds;
  for (const BillLine& line : billing.lines) {
    documents::TotalsLine t;
    t.rate = documents::InputNumber::of(line.item->rate);
    t.qty = documents::InputNumber::of(line.qty);
    for (const json& id : line.item->taxIds) {
      t.taxIds.push_back(id.get<std::string>());
      taxIds.insert(id.get<std::string>());
    }
    // A percentage goes in as the item stores it, but an amount is the one billingOf worked out
    // for this line, not the item's stored value. completeProject makes the same choice.
    if (line.item->discountKind == "percent") {
      t.discount = documents::Discount{documents::DiscountKind::kPercent, documents::InputNumber::of(line.item->discountValue)};
    } else if (line.item->discountKind == "amount") {
      t.discount = documents::Discount{documents::DiscountKind::kAmount, documents::InputNumber::of(line.discount)};
    }
    totalsInput.lines.push_back(std::move(t));
  }
  for (const std::string& id : taxIds) {
    if (auto tax = ctx.db().get("SELECT rate_bp, inclusive, withholding FROM tax WHERE id = ?1 AND org_id = ?2", id,
                                ctx.orgId())) {
      totalsInput.taxes.push_back(
          {id, tax->get<std::int64_t>(0), tax->get<std::int64_t>(1) != 0, tax->get<std::int64_t>(2) != 0});
    }
  }
  // Needs all lines and taxes in place, so it comes after both loops.
  const documents::DocumentTotals totals = documents::computeDocumentTotals(totalsInput);
  const Money total = totals.total;
  json lines = json::array();
  // The totals are matched to the bill by position, which holds because one totals line was added
  // for each bill line in the same order. Skipping a line in the first loop would shift the
  // discounts and taxes. Note that amount comes from the billing, while discount and tax come from
  // the totals.
  for (std::size_t i = 0; i < billing.lines.size(); ++i) {
    const BillLine& line = billing.lines[i];
    lines.push_back({{"itemId", line.item->id},
                     {"productId", line.item->productId},
                     {"description", line.item->description},
                     {"unit", line.item->unit ? json(*line.item->unit) : json(nullptr)},
                     {"qty", line.qty},
                     {"rate", line.item->rate},
                     {"discount", totals.lines[i].discount},
                     {"tax", totals.lines[i].tax},
                     {"amount", line.amount},
                     {"leftOver", line.leftOver},
                     {"serialIds", line.serialIds}});
  }
  json notSent = json::array();
  for (const Item* item : billing.notSent) notSent.push_back({{"itemId", item->id}, {"description", item->description}});
  // An advance already tied to a document is left out, so it is not taken off the balance twice.
  // With no advances the sum is 0, not null, and one row always comes back.
  const Money advances =
      ctx.db()
          .get("SELECT coalesce(sum(amount), 0) FROM payment WHERE cctv_project_id = ?1 AND reversed_at IS NULL AND "
               "document_id IS NULL AND kind = 'receipt' AND direction = 'in'",
               project.id)
          ->get<std::int64_t>(0);
  const std::string today = inventory::todayOf(ctx);
  // The latest move that is not voided sets the earliest date, since completeProject refuses a
  // date before any of them: sends on the 2nd and the 9th give the 9th. The comparison is on text,
  // so it relies on dates whose text order is their date order.
  std::string last;
  for (const Move& move : moves) {
    if (!move.voided && move.occurredOn > last) last = move.occurredOn;
  }
  // The balance stops at zero: a total of 5000 with advances of 8000 shows 0, not -3000. With no
  // live moves the earliest date falls back to today.
  return {{"lines", lines},
          {"notSent", notSent},
          {"subtotal", totals.subtotal},
          {"discountTotal", totals.discountTotal},
          {"taxTotal", totals.taxTotal},
          {"total", total},
          {"advances", advances},
          {"balance", std::max<Money>(0, total - advances)},
          {"today", today},
          {"minDate", last.empty() ? today : last}};
}

}  // namespace vorn::areas::cctv
