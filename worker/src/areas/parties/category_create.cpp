// categoryCreate: category names are unique across the organization, whatever their kind.
#include "areas/parties/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

json categoryCreate(Ctx& ctx, const CategoryCreateArgs& args) {
  const std::string name = data::trimText(args.name);
  if (name.empty()) throw data::DomainError("category.name_required", "a category needs a name");
  if (!args.kind) {
    throw data::DomainError("category.kind_required",
                            "a party category is for clients or suppliers");
  }
  // Both sides are folded, so names that differ merely in what folding ignores count as the same.
  // The query has no kind condition, which is why a supplier category is refused when a client
  // category already has its name.
  if (ctx.db().get(
          "SELECT 1 FROM party_category WHERE org_id = ?1 AND fold_name(name) = ?2 LIMIT 1",
          ctx.orgId(), data::foldName(name))) {
    throw data::DomainError("category.duplicate_name", "a category has that name", name);
  }
  const std::string id = data::newId();
  ctx.db().run("INSERT INTO party_category (id, org_id, kind, name) VALUES (?1, ?2, ?3, ?4)", id,
               ctx.orgId(), *args.kind, name);
  // Answers the trimmed name as stored, which may differ from the text the caller sent.
  return {{"id", id}, {"name", name}};
}

}  // namespace vorn::areas::parties
