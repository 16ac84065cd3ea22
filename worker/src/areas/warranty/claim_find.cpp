// claimFind: covers that are not void, under warranty on the day or ended before it, newest
// start first, each with its open claim, claim count and days left. A search is one condition
// on the covers' kept search keys (cover_keys.hpp), walked in the list's order on their index:
// only the covers it matches are read, however few they are among the shop's.
#include "areas/inventory/services.hpp"
#include "areas/warranty/claims.hpp"
#include "areas/warranty/cover_keys.hpp"
#include "areas/warranty/lookups.hpp"
#include "areas/warranty/operations.generated.hpp"
#include "data/collation.hpp"

namespace vorn::areas::warranty {

nlohmann::json claimFind(Ctx& ctx, const ClaimFindArgs& args) {
  const std::string day = args.day.value_or(inventory::todayOf(ctx));
  const std::string search = data::foldName(args.search);
  constexpr const char* kFilters =
      "AND c.status <> 'void' "
      "AND (?3 = 'any' OR (?3 = 'under' AND c.end_on >= ?1) OR (?3 = 'ended' AND c.end_on < ?1)) "
      "AND (?4 IS NULL OR c.product_id = ?4) AND (?5 IS NULL OR c.party_id = ?5) "
      "AND (?6 IS NULL OR c.document_id = ?6) ";
  std::string sql;
  if (search.empty()) {
    sql = kCoverSelect + "WHERE c.org_id = ?2 " + kFilters + "ORDER BY c.start_on DESC, c.id DESC LIMIT ?8";
  } else {
    // The keys lead (CROSS JOIN keeps them the outer loop): the covers are read by id for
    // the keys that hold the search only.
    sql = std::string(kCoverColumns) + "FROM " + coverKeysFrom(ctx.db()) +
          " k CROSS JOIN warranty_cover c ON c.id = k.cover_id " + kCoverJoins +
          "WHERE k.org_id = ?2 AND instr(k.search_text, ?7) > 0 " + kFilters +
          "ORDER BY k.start_on DESC, k.cover_id DESC LIMIT ?8";
  }
  nlohmann::json rows = nlohmann::json::array();
  for (const data::Row& row : ctx.db().all(sql, day, ctx.orgId(), args.state, args.productId, args.partyId,
                                           args.documentId, search, args.limit)) {
    rows.push_back(coverJson(row));
  }
  return {{"rows", rows}};
}

}  // namespace vorn::areas::warranty
