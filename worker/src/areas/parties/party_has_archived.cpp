/*
 * Tells whether the organization has at least one archived party of the given kind, stopping at
 * the first match.
 */
#include "areas/parties/operations.generated.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

json partyHasArchived(Ctx& ctx, const PartyHasArchivedArgs& args) {
  return ctx.db()
      .get(
          "SELECT 1 FROM party WHERE org_id = ?1 AND kind = ?2 AND archived_at IS NOT NULL LIMIT 1",
          ctx.orgId(), args.kind)
      .has_value();
}

}  // namespace vorn::areas::parties
