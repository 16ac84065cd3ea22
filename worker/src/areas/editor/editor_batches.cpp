/*
 * Lists one product's batches for the editor, narrowed by stock and search text, as JSON rows with
 * a flag for more. The limit is clamped to 1 to 500 and the query asks for one row beyond it; with
 * a limit of 50, a 51st row sets the flag and is removed. Negative stock is shown as zero, and a
 * batch has expired only when its date is before today.
 */
#include <algorithm>

#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "data/collation.hpp"
#include "data/paging.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

// The batches of a product that a line takes from or returns to: those with stock first
// when asked, soonest expiry first, then by batch number.
nlohmann::json editorBatches(Ctx& ctx, const EditorBatchesArgs& args) {
  const int limit = static_cast<int>(std::clamp<std::int64_t>(args.limit, 1, 500));
  const std::string search = data::trimText(args.search);
  const bool withStock = args.withStock;
  const std::string today = inventory::todayOf(ctx);
  json rows = json::array();
  // "expiry_on IS NULL" sorts 0 before 1, so batches without a date come last.
  for (const data::Row& row : ctx.db().all(
           "SELECT id, batch_no, expiry_on, qty FROM product_batch WHERE org_id = ?1 AND product_id = ?2 "
           "AND (?3 = 0 OR qty > 0) AND (?4 = '' OR batch_no LIKE ?5 ESCAPE '!') "
           "ORDER BY expiry_on IS NULL, expiry_on, batch_key, id LIMIT ?6",
           ctx.orgId(), args.productId, withStock, search, data::likeContains(search), limit + 1)) {
    const auto expiry = row.get<std::optional<std::string>>(2);
    rows.push_back({{"batchId", row.get<std::string>(0)},
                    {"batchNo", row.get<std::string>(1)},
                    {"expiryOn", orNull(expiry)},
                    {"available", std::max<std::int64_t>(0, row.get<std::int64_t>(3))},
                    {"expired", expiry.has_value() && *expiry < today}});
  }
  const bool more = static_cast<int>(rows.size()) > limit;
  if (more) rows.erase(rows.end() - 1);
  return {{"rows", std::move(rows)}, {"more", more}};
}

}  // namespace vorn::areas::editor
