// claimFind: covers that are not void, under warranty on the day or ended before it, newest
// start first, each with its open claim, claim count and days left. A search matches the
// products, serials, customers and builds once each by name, then the covers by their ids: a
// search matching few covers would otherwise read every cover's names through its joins.
#include "areas/inventory/services.hpp"
#include "areas/warranty/claims.hpp"
#include "areas/warranty/lookups.hpp"
#include "areas/warranty/operations.generated.hpp"

namespace vorn::areas::warranty {

nlohmann::json claimFind(Ctx& ctx, const ClaimFindArgs& args) {
  const std::string day = args.day.value_or(inventory::todayOf(ctx));
  std::optional<std::string> pattern;
  if (!trimmed(args.search).empty()) pattern = containsPattern(args.search);
  nlohmann::json rows = nlohmann::json::array();
  for (const data::Row& row : ctx.db().all(
           std::string(kCoverSelect) +
               "WHERE c.org_id = ?2 AND c.status <> 'void' "
               "AND (?3 = 'any' OR (?3 = 'under' AND c.end_on >= ?1) OR (?3 = 'ended' AND c.end_on < ?1)) "
               "AND (?4 IS NULL OR c.product_id = ?4) AND (?5 IS NULL OR c.party_id = ?5) "
               "AND (?6 IS NULL OR c.document_id = ?6) "
               "AND (?7 IS NULL "
               "OR c.product_id IN (SELECT id FROM product WHERE org_id = ?2 AND lower(name) LIKE ?7 ESCAPE '!') "
               "OR c.serial_id IN (SELECT id FROM product_serial WHERE org_id = ?2 AND lower(serial) LIKE ?7 ESCAPE '!') "
               "OR c.party_id IN (SELECT id FROM party WHERE org_id = ?2 AND lower(name) LIKE ?7 ESCAPE '!') "
               "OR c.build_id IN (SELECT id FROM pc_build WHERE org_id = ?2 AND lower(name) LIKE ?7 ESCAPE '!') "
               "OR lower(d.number) LIKE ?7 ESCAPE '!') "
               "ORDER BY c.start_on DESC, c.id DESC LIMIT ?8",
           day, ctx.orgId(), args.state, args.productId, args.partyId, args.documentId, pattern, args.limit)) {
    rows.push_back(coverJson(row));
  }
  return {{"rows", rows}};
}

}  // namespace vorn::areas::warranty
