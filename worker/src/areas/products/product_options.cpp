/*
 * Serves the product picker one page at a time from the product keys. The search is folded,
 * narrowed by the trigram index when textIndexMatch allows it, and then decided by the LIKE and
 * equality conditions on the keys. Each row's cursor holds its rank, sort key and id, and the next
 * page continues strictly after them.
 */
#include <stdexcept>

#include "areas/products/product_keys.hpp"
#include "areas/products/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/paging.hpp"

namespace vorn::areas::products {

using nlohmann::json;

// The shared product picker: active products in name order, exact code or barcode
// matches of the search first, then names and codes containing it.
json productOptions(Ctx& ctx, const ProductOptionsArgs& args) {
  data::Database& db = ctx.db();
  const std::string keys = productKeysFrom(db);
  const data::PageRequest page{args.after, static_cast<int>(args.limit)};
  const std::string search = data::foldName(args.search.value_or(""));
  const bool inventoryOnly = args.inventoryOnly;
  const std::optional<std::string>& kind = args.kind;

  std::string where = "k.org_id = @org AND k.active = 1";
  if (inventoryOnly) where += " AND p.inventory_enabled = 1";
  if (kind) where += " AND p.kind = @kind";
  // Names and codes match on any part, barcodes only as a whole: "123" finds the code "a123" but
  // not the barcode "9123".
  if (!search.empty()) {
    where += " AND (k.name_key LIKE @pattern ESCAPE '!' OR k.code_key LIKE @pattern ESCAPE '!' "
             "OR k.barcode_key = @search)";
  }
  // Whatever this search finds holds the text in its search text (name, code and barcode
  // are in it), so the text index may narrow the rows first.
  const std::optional<std::string> match = textIndexMatch(db, search);
  // The index also finds brands and models, so the conditions above must stay to drop those rows.
  // A match exists only while the kept table is whole, so key_id is the index's rowid here.
  if (match) {
    where += " AND k.key_id IN (SELECT rowid FROM main.product_keys_text WHERE "
             "product_keys_text MATCH @match)";
  }
  const std::string exact =
      "(CASE WHEN @search <> '' AND (k.code_key = @search OR k.barcode_key = @search) THEN 0 "
      "ELSE 1 END)";
  std::int64_t afterRank = 0;
  std::vector<std::uint8_t> afterKey;
  std::string afterId;
  if (!page.after.is_null()) {
    // All three parts are needed, because the condition below compares rank, sort key and id in
    // turn.
    if (!page.after.is_array() || page.after.size() != 3) {
      throw std::invalid_argument("the cursor is not a list position");
    }
    afterRank = page.after[0].get<std::int64_t>();
    const json& key = page.after[1];
    // The cursors made below carry the key as an array of byte numbers; a binary value is read as
    // well.
    if (key.is_binary()) afterKey.assign(key.get_binary().begin(), key.get_binary().end());
    else if (key.is_array()) afterKey = key.get<std::vector<std::uint8_t>>();
    afterId = page.after[2].get<std::string>();
    where += " AND (" + exact + " > @rank OR (" + exact +
             " = @rank AND (k.sort_key > @key OR (k.sort_key = @key AND k.product_id > @id))))";
  }
  // Without a search every rank is 1, so leaving it out gives the same order and lets an index on
  // the sort key serve it. The cursor condition still holds, as it then compares 1 with 1.
  const std::string order =
      search.empty() ? "k.sort_key, k.product_id" : exact + ", k.sort_key, k.product_id";
  // The span only points into afterKey, so that vector must not change before the query has run.
  const std::span<const std::uint8_t> keyBytes(afterKey);
  auto rows = db.all(
      "SELECT p.id, p.name, p.barcode, p.unit, p.sale_rate, " + exact +
          " AS exact_rank, k.sort_key FROM " + keys +
          " k JOIN main.product p ON p.id = k.product_id WHERE " + where + " ORDER BY " + order + " LIMIT @limit",
      data::Named{{"org", ctx.orgId()},
                  {"kind", kind.value_or("")},
                  {"pattern", data::likeContains(search)},
                  {"match", match.value_or("")},
                  {"search", search},
                  {"rank", afterRank},
                  {"key", keyBytes},
                  {"id", afterId},
                  {"limit", page.limit + 1}});
  std::vector<json> out;
  for (const data::Row& row : rows) {
    // Columns are read by position, so a change to the SELECT list must be carried over here: 5 is
    // the rank and 6 the sort key.
    const auto key = row.get<std::vector<std::uint8_t>>(6);
    out.push_back({{"id", row.get<std::string>(0)},
                   {"name", row.get<std::string>(1)},
                   {"barcode", row.isNull(2) ? json() : json(row.get<std::string>(2))},
                   {"unit", row.get<std::string>(3)},
                   {"saleRate", row.get<std::int64_t>(4)},
                   {"cursor", {row.get<std::int64_t>(5), key, row.get<std::string>(0)}}});
  }
  return data::pageOf(std::move(out), page.limit);
}

}  // namespace vorn::areas::products
