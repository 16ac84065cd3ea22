/*
 * Adds a category to the shop under its trimmed name, so a name of spaces only is refused as
 * empty, and answers the new id with the name as stored.
 */
#include "areas/products/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::products {

using data::DomainError;
using nlohmann::json;

json productAddCategory(Ctx& ctx, const ProductAddCategoryArgs& args) {
  data::Database& db = ctx.db();
  const std::string name = data::trimText(args.name.value_or(""));
  if (name.empty()) throw DomainError("category.name_required", "the category has no name");
  // Both sides are folded before they are compared, so the SQL `fold_name` and `data::foldName`
  // must fold alike or duplicates would get in.
  if (db.get("SELECT 1 FROM product_category WHERE org_id = ?1 AND fold_name(name) = ?2",
             ctx.orgId(), data::foldName(name))) {
    throw DomainError("category.duplicate_name", "a category named " + name + " exists", name);
  }
  const std::string id = data::newId();
  db.run("INSERT INTO product_category (id, org_id, name) VALUES (?1, ?2, ?3)", id, ctx.orgId(),
         name);
  return {{"id", id}, {"name", name}};
}

}  // namespace vorn::areas::products
