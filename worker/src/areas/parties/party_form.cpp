#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_records.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

// The row (null for a new party, or one of the other kind or organization) and the
// categories of the kind by lower-cased name.
json partyForm(Ctx& ctx, const PartyFormArgs& args) {
  const std::string& kind = args.kind;
  json party = nullptr;
  if (args.id) {
    party = partyRow(ctx, *args.id);
    if (!party.is_null() && party["kind"] != kind) party = nullptr;
  }
  json categories = json::array();
  for (const data::Row& row : ctx.db().all("SELECT id, name FROM party_category WHERE org_id = ?1 "
                                           "AND kind = ?2 ORDER BY lower(name), id",
                                           ctx.orgId(), kind)) {
    categories.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  return {{"party", party}, {"categories", categories}};
}

}  // namespace vorn::areas::parties
