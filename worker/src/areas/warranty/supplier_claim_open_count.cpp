// supplierClaimOpenCount: how many supplier claims wait for an answer.
#include "areas/warranty/operations.generated.hpp"

namespace vorn::areas::warranty {

nlohmann::json supplierClaimOpenCount(Ctx& ctx, const SupplierClaimOpenCountArgs&) {
  return ctx.db()
      .get("SELECT COUNT(*) FROM supplier_claim WHERE org_id = ?1 AND outcome = 'open'", ctx.orgId())
      ->get<std::int64_t>(0);
}

}  // namespace vorn::areas::warranty
