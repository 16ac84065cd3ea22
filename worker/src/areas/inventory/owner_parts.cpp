// Who owns the stock that adjustments and stock takes move, and what each partner holds.
// Stock named for nobody is the shop's own and needs no part; the shop's share of a
// product is on hand less what its partners hold.
#include "areas/inventory/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"
#include "data/qty.hpp"

namespace vorn::areas::inventory {

using data::DomainError;

// Writes one partner's part of a stock movement: a positive qty adds to what the partner holds, a
// negative one takes from it.
void writeOwnerParts(data::OperationContext& ctx, const OwnerPartsRequest& request) {
  if (!request.partnerId) return;
  data::Database& db = ctx.db();
  // The partner's rule is read now and copied into the new row, so the row keeps the terms in
  // force when it was written. An archived partner counts as not found.
  auto partner = db.get(
      "SELECT rule_kind, rule_bp FROM partner WHERE org_id = ?1 AND id = ?2 AND archived_at IS "
      "NULL",
      ctx.orgId(), *request.partnerId);
  if (!partner)
    throw DomainError("partner.not_found", "partner " + *request.partnerId + " not found");
  // Only a reduction is checked. With 3000 held, a qty of -3000 passes and leaves 0, while -4000
  // is refused because 3000 is less than 4000. The sum takes in unvoided rows of any date, not
  // just those up to occurredOn.
  if (request.qty < 0) {
    auto held = db.get(
        "SELECT coalesce(sum(qty), 0) FROM stock_owner_move WHERE product_id = ?1 AND partner_id = "
        "?2 "
        "AND voided_at IS NULL",
        request.productId, *request.partnerId);
    if (held->get<std::int64_t>(0) < -request.qty) {
      throw DomainError("partner.short", "the partner holds less of this product",
                        request.productId);
    }
  }
  db.run(
      "INSERT INTO stock_owner_move (id, org_id, product_id, partner_id, movement_id, kind, qty, "
      "unit_cost, "
      "rule_kind, rule_bp, occurred_on, note, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'move', ?6, "
      "?7, ?8, ?9, ?10, "
      "NULL, ?11)",
      data::newId(), ctx.orgId(), request.productId, *request.partnerId, request.movementId,
      request.qty, request.unitCost, partner->get<std::string>(0), partner->get<std::int64_t>(1),
      request.occurredOn, ctx.now());
}

// Adds up the unvoided rows in one pass, giving one entry for each product and partner.
std::vector<PartnerHolding> partnerHoldings(data::OperationContext& ctx) {
  std::vector<PartnerHolding> out;
  for (const data::Row& row : ctx.db().all(
           "SELECT o.product_id, o.partner_id, p.name, o.qty, o.unit_cost FROM stock_owner_move o "
           "JOIN partner p ON p.id = o.partner_id WHERE o.org_id = ?1 AND o.voided_at IS NULL "
           "ORDER BY o.product_id, p.name COLLATE vorn_name, o.partner_id",
           ctx.orgId())) {
    const std::string productId = row.get<std::string>(0);
    const std::string partnerId = row.get<std::string>(1);
    const data::Quantity qty = row.get<std::int64_t>(3);
    const data::Money value = data::qtyAmount(row.get<std::int64_t>(4), qty);
    // The query's order puts rows of the same product and partner next to each other, so comparing
    // with the last entry is enough. Changing that ORDER BY could split a pair into several
    // entries.
    if (out.empty() || out.back().productId != productId || out.back().partnerId != partnerId) {
      out.push_back({productId, partnerId, row.get<std::string>(2), 0, 0});
    }
    out.back().qty += qty;
    out.back().value += value;
  }
  // Done after the loop because a running total can touch zero and rise again. Negative totals are
  // kept.
  std::erase_if(out, [](const PartnerHolding& h) { return h.qty == 0; });
  return out;
}

}  // namespace vorn::areas::inventory
