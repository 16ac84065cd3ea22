// At every attach of a database the stock area's owner hook points are pointed at this
// area's owner parts and holdings: adjustments and stock takes split and write owners
// exactly as documents do, and nothing else sums owner moves.
#include "areas/inventory/services.hpp"
#include "areas/partner_stock/operations.generated.hpp"
#include "areas/partner_stock/owner_holdings.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/money.hpp"

namespace vorn::areas::partner_stock {

namespace {

void writeOwnerParts(data::OperationContext& ctx, const inventory::OwnerPartsRequest& request) {
  postMovementOwners(ctx, request.movementId, request.productId, request.qty, request.unitCost,
                     request.occurredOn, request.partnerId);
}

// A holding's value is Σ qty × unit cost ÷ 1000, rounded once per product and partner. Read
// from the maintained holdings: one row per product and partner, whatever the history.
std::vector<inventory::PartnerHolding> everyHolding(data::OperationContext& ctx) {
  std::vector<inventory::PartnerHolding> out;
  for (const data::Row& row : ctx.db().all(
           "SELECT h.product_id, h.partner_id, p.name, h.qty, h.value "
           "FROM " + ownerHoldingsFrom(ctx.db()) + " h JOIN partner p ON p.id = h.partner_id "
           "WHERE h.org_id = ?1 AND h.moves > 0 AND h.qty <> 0 ORDER BY h.product_id, "
           "p.name COLLATE vorn_name, h.partner_id",
           ctx.orgId())) {
    out.push_back({row.get<std::string>(0), row.get<std::string>(1), row.get<std::string>(2),
                   row.get<std::int64_t>(3), data::mulDiv(row.get<std::int64_t>(4), 1, 1000)});
  }
  return out;
}

}  // namespace

void onAttach(data::Database& db) {
  attachOwnerHoldings(db);
  inventory::fillOwnerHooks({.writeOwnerParts = writeOwnerParts, .partnerHoldings = everyHolding});
}

}  // namespace vorn::areas::partner_stock
