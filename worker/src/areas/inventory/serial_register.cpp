#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// Registers typed serials for a product. With `receive` (for a product that tracks stock)
// every serial added brings its unit in at the given cost; without it the serials must fit
// the units already on hand.
nlohmann::json serialRegister(Ctx& ctx, const SerialRegisterArgs& args) {
  auto& db = ctx.db();
  const std::string& productId = args.productId;
  auto product = db.get("SELECT inventory_enabled, opening_qty FROM product WHERE org_id = ?1 AND id = ?2",
                        ctx.orgId(), productId);
  if (!product) throw data::DomainError("stock.unknown_product", "This product could not be found");
  const std::vector<std::string> texts = args.serials.value_or(std::vector<std::string>{});
  const bool receiving = args.receive && product->get<bool>(0);

  SerialRegistration how;
  how.receivedOn = todayOf(ctx);
  const std::int64_t openingUnits = product->get<std::int64_t>(1) / 1000;
  if (!args.receive && openingUnits > 0 &&
      // Counted only as far as the opening units: a product with many serials is not read whole.
      db.get("SELECT count(*) FROM (SELECT 1 FROM product_serial WHERE product_id = ?1 LIMIT ?2)", productId,
             openingUnits)
              ->get<std::int64_t>(0) < openingUnits) {
    how.source = "opening";
  }
  RegisteredSerials registered;
  if (receiving) {
    const data::Money unitCost = unitCostOf(args.receive->unitCost);
    how.note = "Received";
    registered = registerSerials(ctx, productId, texts, how);
    if (!registered.added.empty()) {
      postLotAdjustment(ctx, productId, static_cast<data::Quantity>(registered.added.size()) * 1000, unitCost,
                        "Serial numbers received", {});
    }
  } else {
    how.capToStock = true;
    registered = registerSerials(ctx, productId, texts, how);
  }
  return {{"added", registered.added.size()}, {"duplicates", registered.duplicates}};
}

}  // namespace vorn::areas::inventory
