// posProducts: the till's product grid, one page at a time.
#include <unordered_map>

#include "areas/inventory/services.hpp"
#include "areas/pos/operations.generated.hpp"
#include "areas/products/services.hpp"

namespace vorn::areas::pos {

using nlohmann::json;

json posProducts(Ctx& ctx, const PosProductsArgs& args) {
  products::ProductPageQuery query;
  query.page = {args.after, static_cast<int>(args.limit)};
  query.text = args.search.value_or("");
  query.categoryId = args.categoryId;
  // "All": every product, whatever its category.
  query.anyCategory = args.all;
  json page = products::searchProductsPage(ctx, query);

  // What the grid shows beyond the product row, read for the page's products at once.
  json ids = json::array();
  for (const json& row : page["rows"]) ids.push_back(row["id"]);
  std::unordered_map<std::string, data::Row> extras;
  // Read by id: the unary + keeps SQLite from walking every product of the shop.
  for (data::Row& row : ctx.db().all(
           "SELECT p.id, p.inventory_enabled, p.min_stock, c.name, p.commission_bp, p.image_uri, p.track_made_on, "
           "(SELECT 1 FROM partner t WHERE t.id = p.partner_id AND t.archived_at IS NULL) "
           "FROM product p LEFT JOIN product_category c ON c.id = p.category_id "
           "WHERE +p.org_id = ?1 AND p.id IN (SELECT value FROM json_each(?2))",
           ctx.orgId(), ids.dump())) {
    std::string id = row.get<std::string>(0);
    extras.emplace(std::move(id), std::move(row));
  }
  for (json& product : page["rows"]) {
    const data::Row& extra = extras.at(product["id"].get<std::string>());
    product["onHand"] = extra.get<bool>(1) ? inventory::onHandOf(ctx, product["id"].get<std::string>()) : 0;
    product["minStock"] = extra.get<std::int64_t>(2);
    product["categoryName"] = extra.isNull(3) ? json() : json(extra.get<std::string>(3));
    product["commissionRate"] = extra.get<std::int64_t>(4);
    product["picture"] = extra.isNull(5) ? json() : json(extra.get<std::string>(5));
    product["trackMadeOn"] = extra.get<bool>(6);
    if (!product.value("inventoryEnabled", false)) product["batchMode"] = "off";
    if (extra.isNull(7)) product["partnerId"] = nullptr;
  }
  return page;
}

}  // namespace vorn::areas::pos
