/*
 * Pages through the batches of one product, with two optional filters. The query grows by text
 * while its values are collected alongside, and both go to the pager together with the sort terms.
 * Each row's cursor is built from k0 and k1, which repeat the two sort columns.
 */
#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// A product's batches by expiry (none last) then id; `withStock` keeps those whose stock
// is not 0; `search` is matched inside the batch key, taking "%", "_" and "!" literally.
nlohmann::json batchList(Ctx& ctx, const BatchListArgs& args) {
  const data::PageRequest page{args.after, static_cast<int>(args.limit)};
  // Many batches can share an expiry date or have none, so the id is needed to give each a fixed
  // place.
  static const data::SortTerm terms[] = {{"expiry_on", data::SortDirection::kAsc, data::NullsAt::kLast},
                                         {"id", data::SortDirection::kAsc, data::NullsAt::kLast}};
  std::string sql =
      "SELECT id, batch_no, expiry_on, made_on, received_on, cost_minor, qty, note, partner_id, "
      "expiry_on AS k0, id AS k1 FROM product_batch WHERE org_id = ? AND product_id = ?";
  // The placeholders are positional, so values must be added in the order their question marks
  // appear in the query.
  std::vector<nlohmann::json> params = {ctx.orgId(), args.productId};
  // A batch whose quantity is below 0 is kept as well.
  if (args.withStock) sql += " AND qty <> 0";
  // The search text is folded and turned into key form before it is compared with batch_key. If
  // nothing is left of it, the filter is skipped and the batches are not narrowed.
  const std::string search = codeKey(foldCodeText(args.search));
  if (!search.empty()) {
    sql += " AND batch_key LIKE ? ESCAPE '!'";
    params.push_back(data::likeContains(search));
  }
  std::vector<nlohmann::json> rows;
  for (const data::Row& row : pageRows(ctx.db(), sql, params, terms, page)) {
    const nlohmann::json raw = row.toJson();
    rows.push_back({{"id", raw["id"]},
                    {"batchNo", raw["batch_no"]},
                    {"expiryOn", raw["expiry_on"]},
                    {"madeOn", raw["made_on"]},
                    {"receivedOn", raw["received_on"]},
                    {"costMinor", raw["cost_minor"]},
                    {"qty", raw["qty"]},
                    {"note", raw["note"]},
                    {"partnerId", raw["partner_id"]},
                    {"cursor", cursorOf(raw, 2)}});
  }
  return data::pageOf(std::move(rows), page.limit);
}

}  // namespace vorn::areas::inventory
