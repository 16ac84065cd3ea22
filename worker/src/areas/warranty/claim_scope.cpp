// claimScope: the names of what a claim list is filtered by.
#include "areas/warranty/operations.generated.hpp"

namespace vorn::areas::warranty {

nlohmann::json claimScope(Ctx& ctx, const ClaimScopeArgs& args) {
  auto& db = ctx.db();
  // Gives null for a filter that is not set, without a query, and also for an id that is unknown
  // or of another organisation. Each statement passed in must take the id as ?1 and the
  // organisation as ?2.
  auto name = [&](const char* sql, const std::optional<std::string>& id) -> nlohmann::json {
    if (!id) return nullptr;
    auto row = db.get(sql, *id, ctx.orgId());
    if (!row || row->isNull(0)) return nullptr;
    return row->get<std::string>(0);
  };
  // In SQL, joining text with a null gives null, so a build lacking its number or name comes out
  // as null.
  return {{"build", name("SELECT number || ' ' || name FROM pc_build WHERE id = ?1 AND org_id = ?2", args.buildId)},
          {"serial", name("SELECT serial FROM product_serial WHERE id = ?1 AND org_id = ?2", args.serialId)},
          {"party", name("SELECT name FROM party WHERE id = ?1 AND org_id = ?2", args.partyId)},
          {"product", name("SELECT name FROM product WHERE id = ?1 AND org_id = ?2", args.productId)},
          {"document", name("SELECT number FROM document WHERE id = ?1 AND org_id = ?2", args.documentId)}};
}

}  // namespace vorn::areas::warranty
