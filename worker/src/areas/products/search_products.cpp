#include "areas/products/product_keys.hpp"
#include "areas/products/product_rules.hpp"
#include "areas/products/services.hpp"
#include "data/collation.hpp"
#include "data/paging.hpp"

#include <stdexcept>

namespace vorn::areas::products {

namespace {
// The most products a category page sorts itself rather than walking the name order.
constexpr std::int64_t kSmallCategory = 2000;
}  // namespace

std::vector<nlohmann::json> searchProducts(data::OperationContext& ctx, const ProductSearch& search) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  std::vector<nlohmann::json> out;
  if (search.limit < 1) return out;
  const std::string keys = productKeysFrom(db);
  const std::string text = data::foldName(search.text);

  std::string where = "k.org_id = @org AND k.active = 1";
  if (search.inventoryOnly) where += " AND p.inventory_enabled = 1";
  if (search.kind) where += " AND p.kind = @kind";
  switch (search.pick) {
    case ProductPick::kAny: break;
    case ProductPick::kItem: where += " AND p.kind = 'item'"; break;
    case ProductPick::kService: where += " AND p.kind = 'service'"; break;
    case ProductPick::kPurchasable:
      where += " AND (p.kind <> 'service' OR p.inventory_enabled = 1)";
      break;
  }
  if (!text.empty()) {
    where += " AND (k.code_key = @text OR k.barcode_key = @text OR k.name_key LIKE @pattern "
             "ESCAPE '!' OR k.code_key LIKE @pattern ESCAPE '!')";
  }
  // Every product this search finds holds the text in its search text (name, code and
  // barcode are in it), so the text index may narrow the rows first.
  const std::optional<std::string> match = textIndexMatch(db, text);
  if (match) {
    where += " AND k.key_id IN (SELECT rowid FROM main.product_keys_text WHERE "
             "product_keys_text MATCH @match)";
  }
  const std::string exact =
      "(CASE WHEN @text <> '' AND (k.code_key = @text OR k.barcode_key = @text) THEN 0 ELSE 1 "
      "END)";
  for (const data::Row& row : db.all(
           "SELECT p.id, p.name, p.code, p.barcode, p.unit, p.sale_rate, p.buy_rate, p.kind, "
           "p.inventory_enabled, p.allow_fraction, p.track_serials, p.batch_mode, "
           "p.parent_product_id, p.partner_id, p.category_id "
           "FROM " + keys + " k JOIN main.product p ON p.id = k.product_id WHERE " + where +
               " ORDER BY " + exact + ", k.sort_key, k.product_id LIMIT @limit",
           data::Named{{"org", orgId},
                       {"kind", search.kind.value_or("")},
                       {"text", text},
                       {"pattern", data::likeContains(text)},
                       {"match", match.value_or("")},
                       {"limit", std::int64_t{search.limit}}})) {
    out.push_back(productJson(row));
  }
  return out;
}

nlohmann::json searchProductsPage(data::OperationContext& ctx, const ProductPageQuery& query) {
  data::Database& db = ctx.db();
  const std::string keys = productKeysFrom(db);
  const std::string text = data::foldName(query.text);
  const data::PageRequest& page = query.page;

  std::string where = "k.org_id = @org AND k.active = 1";
  // The products and their keys, walked in the keys' name order.
  std::string from = keys + " k JOIN main.product p ON p.id = k.product_id";
  if (!text.empty()) {
    where += " AND (k.code_key = @text OR k.barcode_key = @text OR k.name_key LIKE @pattern "
             "ESCAPE '!' OR k.code_key LIKE @pattern ESCAPE '!')";
  } else if (!query.anyCategory) {
    const std::string inCategory = query.categoryId ? "p.category_id = @category" : "p.category_id IS NULL";
    where += " AND " + inCategory;
    // A category page walks the name order and keeps the category's products, until the
    // page is full. A small category is read through the category's index and sorted
    // instead, so that a few products never cost a walk through the whole catalogue. (The
    // unary + keeps the count on the category's index.)
    const std::int64_t held =
        db.get("SELECT count(*) FROM (SELECT 1 FROM main.product p WHERE " + inCategory +
                   " AND +p.org_id = @org LIMIT @cap)",
               data::Named{{"org", ctx.orgId()},
                           {"category", query.categoryId.value_or("")},
                           {"cap", kSmallCategory + 1}})
            ->get<std::int64_t>(0);
    if (held <= kSmallCategory) {
      from = "main.product p CROSS JOIN " + keys + " k ON k.product_id = p.id";
    }
  }
  const std::optional<std::string> match = textIndexMatch(db, text);
  if (match) {
    where += " AND k.key_id IN (SELECT rowid FROM main.product_keys_text WHERE "
             "product_keys_text MATCH @match)";
  }
  // The same order as searchProducts: exact code or barcode matches first (a category page
  // has none), then name order, then id. Without a search the rank is the constant 1, written
  // as such so that SQLite reads the name order from the index instead of sorting.
  const std::string exact =
      text.empty() ? std::string("1")
                   : std::string("(CASE WHEN @text <> '' AND (k.code_key = @text OR k.barcode_key = @text) THEN 0 "
                                 "ELSE 1 END)");
  std::int64_t afterRank = 0;
  std::vector<std::uint8_t> afterKey;
  std::string afterId;
  if (!page.after.is_null()) {
    if (!page.after.is_array() || page.after.size() != 3 || !page.after[0].is_number_integer() ||
        !page.after[2].is_string()) {
      throw std::invalid_argument("the cursor is not a list position");
    }
    afterRank = page.after[0].get<std::int64_t>();
    const nlohmann::json& key = page.after[1];
    if (key.is_binary()) afterKey.assign(key.get_binary().begin(), key.get_binary().end());
    else if (key.is_array()) afterKey = key.get<std::vector<std::uint8_t>>();
    else throw std::invalid_argument("the cursor is not a list position");
    afterId = page.after[2].get<std::string>();
    const std::string afterKeySql = "(k.sort_key > @key OR (k.sort_key = @key AND k.product_id > @id))";
    where += text.empty() ? " AND " + afterKeySql
                          : " AND (" + exact + " > @rank OR (" + exact + " = @rank AND " + afterKeySql + "))";
  }
  const std::span<const std::uint8_t> keyBytes(afterKey);
  std::vector<nlohmann::json> out;
  for (const data::Row& row : db.all(
           "SELECT p.id, p.name, p.code, p.barcode, p.unit, p.sale_rate, p.buy_rate, p.kind, "
           "p.inventory_enabled, p.allow_fraction, p.track_serials, p.batch_mode, "
           "p.parent_product_id, p.partner_id, p.category_id, " + exact +
               " AS exact_rank, k.sort_key FROM " + from + " WHERE " + where + " ORDER BY " +
               (text.empty() ? std::string() : exact + ", ") + "k.sort_key, k.product_id LIMIT @limit",
           data::Named{{"org", ctx.orgId()},
                       {"text", text},
                       {"pattern", data::likeContains(text)},
                       {"category", query.categoryId.value_or("")},
                       {"match", match.value_or("")},
                       {"rank", afterRank},
                       {"key", keyBytes},
                       {"id", afterId},
                       {"limit", std::int64_t{page.limit} + 1}})) {
    nlohmann::json product = productJson(row);
    product.erase("exactRank");
    product.erase("sortKey");
    product["cursor"] = {row.get<std::int64_t>(15), row.get<std::vector<std::uint8_t>>(16),
                         row.get<std::string>(0)};
    out.push_back(std::move(product));
  }
  return data::pageOf(std::move(out), page.limit);
}

}  // namespace vorn::areas::products
