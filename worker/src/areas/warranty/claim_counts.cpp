// claimCounts: the claim list's filters without the outcome, counted per outcome.
#include "areas/warranty/lookups.hpp"
#include "areas/warranty/operations.generated.hpp"

namespace vorn::areas::warranty {

nlohmann::json claimCounts(Ctx& ctx, const ClaimCountsArgs& args) {
  const FilterValues f = filterValues(args.filters);
  // Each outcome starts at zero because GROUP BY returns no row for an outcome without claims, and
  // its key would otherwise be absent from the answer.
  nlohmann::json out = {{"open", 0}, {"repaired", 0}, {"replaced", 0}, {"refunded", 0}, {"rejected", 0}, {"total", 0}};
  std::int64_t total = 0;
  for (const data::Row& row :
       ctx.db().all(std::string("SELECT w.outcome, COUNT(*) ") + kClaimJoins + "WHERE " + kClaimFilterSql +
                        "GROUP BY w.outcome",
                    ctx.orgId(), f.buildId, f.serialId, f.partyId, f.productId, f.documentId, f.from, f.to,
                    f.pattern)) {
    out[row.get<std::string>(0)] = row.get<std::int64_t>(1);
    total += row.get<std::int64_t>(1);
  }
  // Summed from the groups, so it agrees with them without a second query: 2 open and 1 repaired
  // give 3.
  out["total"] = total;
  return out;
}

}  // namespace vorn::areas::warranty
