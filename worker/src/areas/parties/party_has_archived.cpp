#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_records.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

json partyHasArchived(Ctx& ctx, const Args& args) {
  const std::string kind = checkedKind(args.value("kind", json()));
  return ctx.db()
      .get(
          "SELECT 1 FROM party WHERE org_id = ?1 AND kind = ?2 AND archived_at IS NOT NULL LIMIT 1",
          ctx.orgId(), kind)
      .has_value();
}

}  // namespace vorn::areas::parties
