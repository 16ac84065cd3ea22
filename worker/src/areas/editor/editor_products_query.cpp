// editorProducts, editorProduct, editorVariants, editorLineOwners and editorLineStock: the
// product lookups of the line entry, each answering editor products.
#include <algorithm>

#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/products/services.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

// The search supplies only ids and their order; lineProducts then reads each product afresh, so
// fewer may come back than the search found. The limit is forced into 1 to 200: 0 becomes 1 and
// 500 becomes 200. An unrecognised pick leaves the search's default in place.
nlohmann::json editorProducts(Ctx& ctx, const EditorProductsArgs& args) {
  products::ProductSearch search;
  search.text = args.search;
  search.limit = static_cast<int>(std::clamp<std::int64_t>(args.limit, 1, 200));
  if (args.pick == "item") search.pick = products::ProductPick::kItem;
  if (args.pick == "service") search.pick = products::ProductPick::kService;
  if (args.pick == "purchasable") search.pick = products::ProductPick::kPurchasable;
  if (args.kind) search.kind = *args.kind;
  std::vector<std::string> ids;
  for (const json& row : products::searchProducts(ctx, search)) ids.push_back(row["id"].get<std::string>());
  // Asked once up front, so a shop without partners skips the holding queries for each product,
  // and its products carry no owners key.
  const bool owners = shopHasPartners(ctx);
  json out = json::array();
  for (json& product : lineProducts(ctx, ids)) {
    if (owners && product["inventoryEnabled"] == true) {
      product["owners"] = stockOwners(ctx, product["id"].get<std::string>());
    }
    out.push_back(std::move(product));
  }
  return out;
}

nlohmann::json editorProduct(Ctx& ctx, const EditorProductArgs& args) {
  auto product = lineProduct(ctx, args.id);
  return product ? *product : json();
}

// A variant without an archived flag counts as active here, but lineProducts still drops it if its
// own row is archived.
nlohmann::json editorVariants(Ctx& ctx, const EditorVariantsArgs& args) {
  const std::string& parent = args.parentId;
  std::vector<std::string> ids;
  for (const json& variant : products::variantsOf(ctx, parent)) {
    if (variant.value("archived", false) != true) ids.push_back(variant["id"].get<std::string>());
  }
  return lineProducts(ctx, ids);
}

// Answers an object keyed by product id, holding only products of which a partner has stock. Shop
// 5 and partner 3 gives an entry with both owners; shop 5 alone gives none, so a missing key means
// there is no partner stock to choose from.
nlohmann::json editorLineOwners(Ctx& ctx, const EditorLineOwnersArgs& args) {
  json out = json::object();
  if (!shopHasPartners(ctx)) return out;
  for (const json& product : lineProducts(ctx, args.ids)) {
    const std::string id = product["id"].get<std::string>();
    json owners = stockOwners(ctx, id);
    const bool partnerHolds = std::any_of(owners.begin(), owners.end(), [](const json& owner) {
      return !owner["partnerId"].is_null() && owner["available"].get<std::int64_t>() > 0;
    });
    if (partnerHolds) out[id] = std::move(owners);
  }
  return out;
}

// Unlike lineProducts, this also answers archived products, and onHand is the plain sum of
// movements not voided, even when inventoryEnabled is false. Movements of 10 and -3 plus a voided
// 2 give 7. Unknown ids get no key, and a repeated id just writes the same key again.
nlohmann::json editorLineStock(Ctx& ctx, const EditorLineStockArgs& args) {
  json out = json::object();
  for (const std::string& id : args.ids) {
    auto row = ctx.db().get(
        "SELECT p.inventory_enabled AND p.kind <> 'service', p.unit, p.min_stock, "
        "COALESCE((SELECT SUM(m.qty) FROM stock_movement m WHERE m.product_id = p.id AND m.voided_at IS NULL), 0) "
        "FROM product p WHERE p.id = ?1 AND p.org_id = ?2",
        id, ctx.orgId());
    if (!row) continue;
    out[id] = {{"inventoryEnabled", row->get<bool>(0)},
               {"onHand", row->get<std::int64_t>(3)},
               {"unit", row->get<std::string>(1)},
               {"minStock", row->get<std::int64_t>(2)}};
  }
  return out;
}

}  // namespace vorn::areas::editor
