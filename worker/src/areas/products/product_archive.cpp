/*
 * Archives a product of the caller's shop and, with it, its variants that are still live, all
 * stamped with one instant. The product's existence and the right to change it are checked before
 * the first update.
 */
#include <algorithm>

#include "areas/products/operations.generated.hpp"
#include "areas/products/product_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::products {

using data::DomainError;
using nlohmann::json;

json productArchive(Ctx& ctx, const ProductArchiveArgs& args) {
  data::Database& db = ctx.db();
  const std::string& id = args.id;
  const bool disableInventory = args.disableInventory;
  auto row = db.get("SELECT archived_at, partner_id FROM product WHERE id = ?1 AND org_id = ?2", id,
                    ctx.orgId());
  if (!row) throw DomainError("product.not_found", "product " + id + " not found", id);
  requireProductChange(ctx, {row->get<std::optional<std::string>>(1)});
  // Later than any archive instant among its variants, so that archive order is kept.
  auto latest = db.get("SELECT max(archived_at) FROM product WHERE parent_product_id = ?1", id);
  std::int64_t at = ctx.now();
  // With a variant archived at 5000 and the clock at 4000, the stamp becomes 5001. `max` answers a
  // row even when it finds nothing, so the null check covers a product with no archived variant.
  if (latest && !latest->isNull(0)) at = std::max(at, latest->get<std::int64_t>(0) + 1);
  db.run(
      "UPDATE product SET archived_at = ?2, inventory_enabled = CASE WHEN ?3 THEN 0 ELSE "
      "inventory_enabled END, updated_at = ?4, version = version + 1 WHERE id = ?1",
      id, at, std::int64_t{disableInventory}, ctx.now());
  // Variants archived earlier keep their own, smaller instant. The stock switch of the variants is
  // left alone even when `disableInventory` is set.
  db.run(
      "UPDATE product SET archived_at = ?2, updated_at = ?3, version = version + 1 "
      "WHERE parent_product_id = ?1 AND archived_at IS NULL",
      id, at, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::products
