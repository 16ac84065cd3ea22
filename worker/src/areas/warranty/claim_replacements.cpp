// claimReplacements: a product's serial numbers in stock, by serial number, paged.
#include "areas/warranty/claims.hpp"
#include "areas/warranty/operations.generated.hpp"

namespace vorn::areas::warranty {

nlohmann::json claimReplacements(Ctx& ctx, const ClaimReplacementsArgs& args) {
  // Values left null here turn off their conditions in the query below.
  std::optional<std::string> pattern, afterKey, afterId;
  if (!trimmed(args.search).empty()) pattern = containsPattern(args.search);
  // The pair is serial_key then id, as each row's cursor gives it.
  if (args.after.is_array() && args.after.size() == 2) {
    afterKey = args.after[0].get<std::string>();
    afterId = args.after[1].get<std::string>();
  }
  nlohmann::json rows = nlohmann::json::array();
  // Search, order and cursor all work on serial_key, not on the serial shown to the user. The id
  // settles the order between equal keys, so a page can end between them. One extra row is asked
  // for to see if more follow.
  const auto found = ctx.db().all(
      "SELECT id, serial, serial_key FROM product_serial WHERE org_id = ?1 AND product_id = ?2 "
      "AND status = 'in_stock' AND (?3 IS NULL OR serial_key LIKE ?3 ESCAPE '!') "
      "AND (?4 IS NULL OR (serial_key, id) > (?4, ?5)) ORDER BY serial_key, id LIMIT ?6",
      ctx.orgId(), args.productId, pattern, afterKey, afterId, args.limit + 1);
  // The extra row is not sent: a limit of 20 with 21 found gives 20 rows and "more" true.
  for (std::size_t i = 0; i < found.size() && static_cast<std::int64_t>(i) < args.limit; ++i) {
    const data::Row& row = found[i];
    rows.push_back({{"id", row.get<std::string>(0)},
                    {"serial", row.get<std::string>(1)},
                    {"cursor", {row.get<std::string>(2), row.get<std::string>(0)}}});
  }
  return {{"rows", rows}, {"more", static_cast<std::int64_t>(found.size()) > args.limit}};
}

}  // namespace vorn::areas::warranty
