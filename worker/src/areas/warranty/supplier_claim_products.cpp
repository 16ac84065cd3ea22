// supplierClaimProducts: products that keep inventory, by name, paged.
#include "areas/warranty/claims.hpp"
#include "areas/warranty/operations.generated.hpp"

namespace vorn::areas::warranty {

// Lists the products a supplier claim can be opened for, leaving out archived ones and services.
// It pages by position like the claim list, with the lowercased name and the id as the cursor.
nlohmann::json supplierClaimProducts(Ctx& ctx, const SupplierClaimProductsArgs& args) {
  std::optional<std::string> pattern, afterName, afterId;
  if (!trimmed(args.search).empty()) pattern = containsPattern(args.search);
  if (args.after.is_array() && args.after.size() == 2) {
    afterName = args.after[0].get<std::string>();
    afterId = args.after[1].get<std::string>();
  }
  // Sorting, comparing and the cursor all use lower(name), so a product named Cable continues from
  // cable. A cursor made from the name as typed would compare differently and skip or repeat
  // products.
  const auto found = ctx.db().all(
      "SELECT id, name, lower(name), track_serials, unit FROM product WHERE org_id = ?1 AND inventory_enabled "
      "AND archived_at IS NULL AND kind <> 'service' AND (?2 IS NULL OR lower(name) LIKE ?2 ESCAPE '!') "
      "AND (?3 IS NULL OR (lower(name), id) > (?3, ?4)) ORDER BY lower(name), id LIMIT ?5",
      ctx.orgId(), pattern, afterName, afterId, args.limit + 1);
  nlohmann::json rows = nlohmann::json::array();
  for (std::size_t i = 0; i < found.size() && static_cast<std::int64_t>(i) < args.limit; ++i) {
    const data::Row& row = found[i];
    rows.push_back({{"id", row.get<std::string>(0)},
                    {"name", row.get<std::string>(1)},
                    {"tracksSerials", row.get<bool>(3)},
                    {"unit", row.isNull(4) ? nlohmann::json(nullptr) : nlohmann::json(row.get<std::string>(4))},
                    {"cursor", {row.get<std::string>(2), row.get<std::string>(0)}}});
  }
  // The extra row fetched by limit + 1 is counted here but was not put in rows.
  return {{"rows", rows}, {"more", static_cast<std::int64_t>(found.size()) > args.limit}};
}

}  // namespace vorn::areas::warranty
