#include "areas/products/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "areas/partner_stock/services.hpp"

namespace vorn::areas::products {

using nlohmann::json;

namespace {

// One partner's part of the summary: the active inventory products it owns or holds units
// of, counted and valued by its own units at their cost to it.
json ownerSummary(Ctx& ctx, const std::string& partnerId) {
  std::int64_t items = 0, inStock = 0, low = 0, out = 0;
  data::Money value = 0;
  for (const data::Row& row : ctx.db().all(
           "SELECT p.id, p.min_stock FROM product p WHERE p.org_id = ?1 AND p.archived_at IS NULL AND "
           "p.inventory_enabled = 1 AND (p.partner_id = ?2 OR EXISTS (SELECT 1 FROM stock_owner_move om WHERE "
           "om.product_id = p.id AND om.partner_id = ?2 AND om.voided_at IS NULL))",
           ctx.orgId(), partnerId)) {
    data::Quantity qty = 0;
    for (const partner_stock::PartnerHolding& h : partner_stock::partnerHoldings(ctx, row.get<std::string>(0))) {
      if (h.partnerId != partnerId) continue;
      qty = h.available;
      value += data::mulDiv(h.value, 1, 1000);
    }
    const data::Quantity minStock = row.get<std::int64_t>(1);
    ++items;
    if (qty > 0) ++inStock;
    if (minStock > 0 && qty <= minStock) ++low;
    if (qty <= 0) ++out;
  }
  return {{"items", items}, {"inStock", inStock}, {"value", value}, {"low", low}, {"out", out}};
}

}  // namespace

// The list's summary of the shop's active inventory products (each one's last position in
// the cost cache, brought up to date first: one index step a product, however long its
// history), or of one partner's stock, and its flags.
json productListHeader(Ctx& ctx, const ProductListHeaderArgs& args) {
  data::Database& db = ctx.db();
  inventory::refreshCosts(ctx);
  auto summary = db.get(
      "SELECT count(*), coalesce(sum(on_hand > 0), 0), coalesce(sum(value), 0), "
      "coalesce(sum(min_stock > 0 AND on_hand <= min_stock), 0), coalesce(sum(on_hand <= 0), 0) "
      "FROM (SELECT p.min_stock, coalesce(c.on_hand, 0) AS on_hand, coalesce(c.value, 0) AS value "
      "FROM product p LEFT JOIN stock_cost c ON c.movement_id = ("
      "  SELECT s.movement_id FROM stock_cost s WHERE s.product_id = p.id "
      "  ORDER BY s.occurred_on DESC, s.created_at DESC, s.movement_id DESC LIMIT 1) "
      "WHERE p.org_id = ?1 AND p.archived_at IS NULL AND p.inventory_enabled = 1)",
      ctx.orgId());
  json partners = json::array();
  for (const data::Row& row : db.all(
           "SELECT id, name FROM partner WHERE org_id = ?1 AND archived_at IS NULL "
           "ORDER BY name COLLATE vorn_name, id",
           ctx.orgId())) {
    partners.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  const bool anyArchived =
      db.get("SELECT 1 FROM product WHERE org_id = ?1 AND archived_at IS NOT NULL LIMIT 1",
             ctx.orgId())
          .has_value();
  if (args.owner) {
    return {{"summary", ownerSummary(ctx, *args.owner)},
            {"flags", {{"archived", anyArchived}, {"partners", !partners.empty()}}},
            {"partners", partners}};
  }
  return {{"summary",
           {{"items", summary->get<std::int64_t>(0)},
            {"inStock", summary->get<std::int64_t>(1)},
            {"value", summary->get<std::int64_t>(2)},
            {"low", summary->get<std::int64_t>(3)},
            {"out", summary->get<std::int64_t>(4)}}},
          {"flags", {{"archived", anyArchived}, {"partners", !partners.empty()}}},
          {"partners", partners}};
}

}  // namespace vorn::areas::products
