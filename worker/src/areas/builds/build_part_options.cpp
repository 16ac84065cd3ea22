// Products as part options, shared by the part picker, the part lookup and the form.
#include "areas/builds/build_part_options.hpp"

#include "areas/builds/build_slots.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::builds {

using nlohmann::json;

// Reads a product and shapes it as the JSON a build part is chosen from. partOption joins the
// product row with partner holdings, live taxes and the slot of its category, and calls
// partUnitCost only if the caller asks for costs; buildPartInfo and buildPartPick decide that with
// holdsPermission. partTaxes gives the details behind the option's tax ids. The functions keep no
// state between calls and read through the context's database.
bool holdsPermission(data::OperationContext& ctx, std::string_view permission) {
  try {
    ctx.requirePermission(permission);
    return true;
  } catch (const data::DomainError&) {
    // Only a DomainError is turned into false; any other exception still reaches the caller.
    return false;
  }
}

data::Money partUnitCost(data::OperationContext& ctx, const std::string& productId) {
  auto product = ctx.db().get(
      "SELECT p.buy_rate, p.inventory_enabled, coalesce((SELECT sum(qty) FROM stock_movement WHERE product_id = p.id "
      "AND voided_at IS NULL), 0) FROM product p WHERE p.id = ?1",
      productId);
  if (!product) return 0;
  // Stock is the sum of the movements that are not voided. At zero or below, the average is passed
  // over and the buy rate is used.
  if (product->get<bool>(1) && product->get<std::int64_t>(2) > 0) {
    // The newest cost row holds the current average; created_at and movement_id settle rows of the
    // same day. A product with stock but no cost row falls through to its buy rate.
    if (auto cost = ctx.db().get("SELECT avg_cost FROM stock_cost WHERE product_id = ?1 ORDER BY occurred_on DESC, "
                                 "created_at DESC, movement_id DESC LIMIT 1",
                                 productId)) {
      return cost->get<std::int64_t>(0);
    }
  }
  return product->get<std::int64_t>(0);
}

std::optional<json> partOption(data::OperationContext& ctx, const std::string& productId, bool costs) {
  auto row = ctx.db().get(
      "SELECT p.id, p.name, p.code, p.unit, p.sale_rate, p.kind = 'service', p.track_serials, p.allow_fraction, "
      "p.inventory_enabled, coalesce((SELECT sum(qty) FROM stock_movement WHERE product_id = p.id AND voided_at IS "
      "NULL), 0), p.warranty_value, p.warranty_unit, c.name, p.archived_at IS NOT NULL FROM product p LEFT JOIN "
      "product_category c ON c.id = p.category_id WHERE p.id = ?1 AND p.org_id = ?2",
      productId, ctx.orgId());
  if (!row) return std::nullopt;
  const bool service = row->get<bool>(5);
  const bool keepsStock = row->get<bool>(8);
  json owners = json::array();
  // For a product that keeps no stock the holdings are not read, and owners stays an empty array.
  if (keepsStock) {
    for (const partner_stock::PartnerHolding& holding : partner_stock::partnerHoldings(ctx, productId)) {
      // A partner with nothing available is not offered as an owner.
      if (holding.available <= 0) continue;
      // If the partner row is not found, the id stands in for the name, so the holding is still
      // listed.
      auto partner = ctx.db().get("SELECT name FROM partner WHERE id = ?1", holding.partnerId);
      owners.push_back({{"partnerId", holding.partnerId},
                        {"name", partner ? partner->get<std::string>(0) : holding.partnerId},
                        {"qty", holding.available}});
    }
  }
  // Same filter and order as partTaxes, so the ids here match its entries one for one.
  json taxIds = json::array();
  for (const data::Row& tax :
       ctx.db().all("SELECT t.id FROM product_tax pt JOIN tax t ON t.id = pt.tax_id WHERE pt.product_id = ?1 AND "
                    "t.archived_at IS NULL ORDER BY t.created_at, t.id",
                    productId)) {
    taxIds.push_back(tax.get<std::string>(0));
  }
  // A null onHand means that stock is not kept, which differs from 0: buildPartPick drops a
  // product only when onHand is a number of 0 or less. Warranty is null for a service, and a
  // product without a category asks partSlot with an empty name.
  json option = {
      {"id", row->get<std::string>(0)},
      {"name", row->get<std::string>(1)},
      {"code", row->isNull(2) ? json() : json(row->get<std::string>(2))},
      {"unit", row->get<std::string>(3)},
      {"salePrice", row->get<std::int64_t>(4)},
      {"service", service},
      {"tracksSerials", row->get<bool>(6)},
      {"allowFraction", row->get<bool>(7)},
      {"archived", row->get<bool>(13)},
      {"onHand", keepsStock ? json(row->get<std::int64_t>(9)) : json()},
      {"warranty", service ? json() : json({{"value", row->get<std::int64_t>(10)}, {"unit", row->get<std::string>(11)}})},
      {"slot", partSlot(row->isNull(12) ? "" : row->get<std::string>(12))},
      {"taxIds", taxIds},
      {"owners", owners},
  };
  // Without `costs` the key is absent, not null, so the result does not even hint at a cost.
  if (costs) option["cost"] = partUnitCost(ctx, productId);
  return option;
}

// Archived taxes are left out though the product may still be linked to them; a product without
// live taxes gives an empty array.
json partTaxes(data::OperationContext& ctx, const std::string& productId) {
  json taxes = json::array();
  for (const data::Row& tax : ctx.db().all(
           "SELECT t.id, t.name, t.rate_bp, t.inclusive, t.withholding FROM product_tax pt JOIN tax t ON "
           "t.id = pt.tax_id WHERE pt.product_id = ?1 AND t.archived_at IS NULL ORDER BY t.created_at, t.id",
           productId)) {
    taxes.push_back({{"id", tax.get<std::string>(0)},
                     {"name", tax.get<std::string>(1)},
                     {"rateBp", tax.get<std::int64_t>(2)},
                     {"inclusive", tax.get<bool>(3)},
                     {"withholding", tax.get<bool>(4)}});
  }
  return taxes;
}

}  // namespace vorn::areas::builds
