// claimCover: one cover as the new claim page shows it, with its open claim.
#include "areas/inventory/services.hpp"
#include "areas/warranty/lookups.hpp"
#include "areas/warranty/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::warranty {

nlohmann::json claimCover(Ctx& ctx, const ClaimCoverArgs& args) {
  const std::string day = args.day.value_or(inventory::todayOf(ctx));
  auto row = ctx.db().get(std::string(kCoverSelect) + "WHERE c.org_id = ?2 AND c.id = ?3", day, ctx.orgId(), args.id);
  if (!row) throw data::DomainError("claim.cover_not_found", "This warranty cover no longer exists");
  return coverJson(*row);
}

}  // namespace vorn::areas::warranty
