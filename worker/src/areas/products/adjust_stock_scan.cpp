#include "areas/inventory/services.hpp"
#include "areas/products/operations.generated.hpp"
#include "areas/products/product_scan.hpp"

namespace vorn::areas::products {

using nlohmann::json;

namespace {

json productNamed(Ctx& ctx, const std::string& id) {
  auto row = ctx.db().get("SELECT name, inventory_enabled FROM product WHERE id = ?1", id);
  return {{"id", id}, {"name", row->get<std::string>(0)}, {"tracked", row->get<bool>(1)}};
}

}  // namespace

// The stock pages' reading of a scanned code. A product (found by barcode, code or one of
// its serial numbers) answers `product`, or `untracked` when it keeps no stock; a parent
// answers `variants` with each live size or colour and its stock, so the page can offer
// the choice; several products answer `ambiguous` with a text and what to search for;
// nothing answers `unknown` with the code as read.
json adjustStockScan(Ctx& ctx, const AdjustStockScanArgs& args) {
  ScanHit hit = lookupCode(ctx.db(), ctx.orgId(), args.code.value_or(""));
  if (hit.kind == "found" || hit.kind == "serial") {
    json product = productNamed(ctx, *hit.productId);
    const bool tracked = product["tracked"].get<bool>();
    return {{"kind", tracked ? "product" : "untracked"},
            {"id", product["id"]},
            {"name", product["name"]}};
  }
  if (hit.kind == "variants") {
    json parent = productNamed(ctx, *hit.productId);
    json variants = json::array();
    for (const data::Row& row :
         ctx.db().all("SELECT id, name, unit, buy_rate, inventory_enabled FROM product "
                      "WHERE parent_product_id = ?1 AND archived_at IS NULL ORDER BY created_at, id",
                      *hit.productId)) {
      const auto id = row.get<std::string>(0);
      const bool tracked = row.get<bool>(4);
      variants.push_back({{"id", id},
                          {"name", row.get<std::string>(1)},
                          {"unit", row.get<std::string>(2)},
                          {"buyRate", row.get<std::int64_t>(3)},
                          {"onHand", tracked ? json(inventory::stockPosition(ctx, id).onHand)
                                             : json()}});
    }
    return {{"kind", "variants"},
            {"id", parent["id"]},
            {"name", parent["name"]},
            {"variants", std::move(variants)}};
  }
  if (hit.kind == "ambiguous") {
    const bool byCode = hit.by == "code";
    return {{"kind", "ambiguous"},
            {"text", byCode ? "More than one product has the code " + hit.code +
                                  ". Choose the product."
                            : "Serial number " + hit.code +
                                  " is on more than one product. Choose the product."},
            {"search", byCode ? json(hit.code) : json()},
            {"ids", hit.ids}};
  }
  return {{"kind", hit.kind}, {"code", hit.code}};
}

}  // namespace vorn::areas::products
