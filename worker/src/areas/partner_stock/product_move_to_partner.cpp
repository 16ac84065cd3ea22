// productMoveToPartner: units change owner without a stock movement; the stock count stays.
// The transfer carries the cost the partner is charged (to them) or credited (back).
#include "areas/partner_stock/operations.generated.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::partner_stock {

using data::DomainError;
using nlohmann::json;

// The sign of `qty` is the direction: above 0 the shop's units go to the partner, below 0 the
// partner's come back. All checks run before the single insert, so a refused move writes nothing.
json productMoveToPartner(Ctx& ctx, const ProductMoveToPartnerArgs& args) {
  auto& db = ctx.db();
  const std::string& productId = args.productId;
  const std::string& partnerId = args.partnerId;
  const data::Quantity qty = args.qty;
  if (qty == 0) throw DomainError("stock.invalid_qty", "Quantity must be greater than 0");
  auto product = db.get("SELECT name, inventory_enabled FROM product WHERE org_id = ?1 AND id = ?2",
                        ctx.orgId(), productId);
  if (!product) throw DomainError("stock.unknown_product", "This product could not be found.");
  if (!product->get<bool>(1))
    throw DomainError("stock.inventory_disabled", "This product does not track inventory.");
  auto partner = db.get("SELECT name, archived_at FROM partner WHERE org_id = ?1 AND id = ?2",
                        ctx.orgId(), partnerId);
  // An archived partner can still give units back but cannot receive more.
  if (!partner || (qty > 0 && !partner->isNull(1))) {
    throw DomainError("partner.not_found", "This partner no longer exists.");
  }
  const std::string productName = product->get<std::string>(0);
  // Stays 0 when the partner has no live moves of the product, so a move back is then refused
  // below.
  data::Quantity held = 0;
  for (const PartnerHolding& h : partnerHoldings(ctx, productId)) {
    if (h.partnerId == partnerId) held = h.available;
  }
  if (qty > 0 && qty > shopHolding(ctx, productId)) {
    throw DomainError("partner.short", "Not enough stock of this owner.", productName);
  }
  // Moving back -3000 from a partner holding 2000 compares 3000 with 2000 and is refused.
  if (qty < 0 && -qty > held) {
    throw DomainError("partner.short", "Not enough stock of this owner.",
                      productName + ", " + partner->get<std::string>(0));
  }
  // Read before the insert, so the new move does not affect the average it is priced at.
  const data::Money cost = moveCost(ctx, productId, partnerId, qty > 0);
  std::optional<std::string> note;
  if (args.note) {
    std::string trimmed = data::trimText(*args.note);
    // A note of blanks only is stored as null.
    if (!trimmed.empty()) note = std::move(trimmed);
  }
  // No movement_id is set: the row changes who owns the units and leaves the stock ledger alone.
  db.run(
      "INSERT INTO stock_owner_move (id, org_id, product_id, partner_id, kind, qty, unit_cost, "
      "occurred_on, note, "
      "created_at) VALUES (?1, ?2, ?3, ?4, 'transfer', ?5, ?6, ?7, ?8, ?9)",
      data::newId(), ctx.orgId(), productId, partnerId, qty, cost, inventory::todayOf(ctx), note,
      ctx.now());
  return nullptr;
}

json productMoveCost(Ctx& ctx, const ProductMoveCostArgs& args) {
  // Any direction other than "back" is priced as a move to the partner.
  return moveCost(ctx, args.productId, args.partnerId, args.direction != "back");
}

}  // namespace vorn::areas::partner_stock
