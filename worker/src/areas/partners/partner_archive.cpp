// partnerArchive and partnerRestore. A partner leaves the lists only once it holds no stock
// and its account is settled; coming back needs its name free among active partners.
#include "areas/partner_stock/services.hpp"
#include "areas/partners/account.hpp"
#include "areas/partners/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::partners {

using data::DomainError;
using nlohmann::json;

namespace {

// Both commands load the partner through one lookup that turns an unknown id into
// partner.not_found, and both return without a write when the partner is already in the wanted
// state. Otherwise each runs its own check first, then sets or clears archived_at and raises
// version, so a refused call leaves the row as it was.
json storedPartner(Ctx& ctx, const std::string& id) {
  json row = partnerRow(ctx, id);
  if (row.is_null()) throw DomainError("partner.not_found", "This partner no longer exists.");
  return row;
}

}  // namespace

json partnerArchive(Ctx& ctx, const PartnerArchiveArgs& args) {
  const json row = storedPartner(ctx, args.id);
  if (!row["archivedAt"].is_null()) return nullptr;
  const std::string id = row["id"];
  // The two tests are independent: a partner can hold goods at a zero balance, or hold none and
  // still owe or be owed. The balance is signed, so "!= 0" blocks a debt in either direction.
  if (!partner_stock::productsHeldBy(ctx, id).empty() || partnerAccount(ctx, id).balance != 0) {
    throw DomainError("partner.in_use",
                      "This partner still holds stock or has a balance. Settle it first.");
  }
  ctx.db().run(
      "UPDATE partner SET archived_at = ?2, updated_at = ?2, version = version + 1 WHERE id = ?1",
      id, ctx.now());
  return nullptr;
}

json partnerRestore(Ctx& ctx, const PartnerRestoreArgs& args) {
  const json row = storedPartner(ctx, args.id);
  if (row["archivedAt"].is_null()) return nullptr;
  const std::string id = row["id"];
  const std::string key = data::foldName(row["name"].get<std::string>());
  // While this partner was archived, its name was open to others, since partnerSave compares names
  // with active partners alone.
  for (const data::Row& other : ctx.db().all(
           "SELECT name FROM partner WHERE org_id = ?1 AND archived_at IS NULL AND id <> ?2",
           ctx.orgId(), id)) {
    if (data::foldName(other.get<std::string>(0)) == key) {
      throw DomainError("partner.name_taken", "A partner with this name already exists.");
    }
  }
  ctx.db().run(
      "UPDATE partner SET archived_at = NULL, updated_at = ?2, version = version + 1 WHERE id = ?1",
      id, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::partners
