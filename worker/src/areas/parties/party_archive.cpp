// partyArchive and partyRestore. Archiving blocks on nothing: the party's documents and
// payments stay and it only leaves lists and pickers. Restoring needs its name free again.
#include "areas/parties/operations.generated.hpp"
#include "areas/parties/party_records.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {

json storedParty(Ctx& ctx, const std::string& id) {
  json row = partyRow(ctx, id);
  if (row.is_null()) throw data::DomainError("party.not_found", "no such party", id);
  return row;
}

}  // namespace

json partyArchive(Ctx& ctx, const PartyArchiveArgs& args) {
  const json row = storedParty(ctx, args.id);
  ctx.db().run(
      "UPDATE party SET archived_at = ?2, updated_at = ?2, version = version + 1 WHERE id = ?1",
      row["id"].get<std::string>(), ctx.now());
  return nullptr;
}

json partyRestore(Ctx& ctx, const PartyRestoreArgs& args) {
  const json row = storedParty(ctx, args.id);
  if (row["archivedAt"].is_null()) return nullptr;
  requireFreeName(ctx, row["kind"], row["name"], row["id"]);
  ctx.db().run(
      "UPDATE party SET archived_at = NULL, updated_at = ?2, version = version + 1 WHERE id = ?1",
      row["id"].get<std::string>(), ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::parties
