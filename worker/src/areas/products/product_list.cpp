/*
 * Answers the product list one page at a time. productList assembles a single SQL statement from
 * the filters, the chosen order and the cursor, then turns each row into JSON with a cursor of its
 * own. A search with few matches starts from the trigram index; other requests start from the key
 * rows. A cursor holds its row's sort values, and the next page asks for rows strictly after them,
 * so the ORDER BY, the cursor condition and the cursor written to the row must change together.
 */
#include "areas/products/product_keys.hpp"
#include "areas/products/operations.generated.hpp"
#include "areas/products/product_rules.hpp"
#include "areas/inventory/services.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/collation.hpp"
#include <stdexcept>

#include "data/paging.hpp"

namespace vorn::areas::products {

using data::Database;
using nlohmann::json;

namespace {

// Writes two digits per byte, high half first, so a binary sort key fits in a JSON string: 47
// becomes "2F".
std::string toHex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Reverses toHex, in either letter case: "2F" gives 2 * 16 + 15 = 47. An odd length or another
// character throws, while an empty text gives no bytes.
std::vector<std::uint8_t> fromHex(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw std::invalid_argument("the cursor is not a list position");
  };
  if (text.size() % 2 != 0) {
    throw std::invalid_argument("the cursor is not a list position");
  }
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(value(text[i]) * 16 + value(text[i + 1])));
  }
  return out;
}

// The result refers into `after`, which must outlive it. Only presence is checked here; a part of
// the wrong type throws in the caller's get.
const json& cursorPart(const json& after, std::size_t index) {
  if (!after.is_array() || after.size() <= index) {
    throw std::invalid_argument("the cursor is not a list position");
  }
  return after[index];
}

// Below this many products holding the search, the list is read from the text index.
constexpr std::int64_t kFewMatches = 500;
// The products the text index finds, each with its keys: CROSS JOIN keeps the index first.
constexpr const char* kFromIndex =
    "(SELECT rowid AS found_key FROM main.product_keys_text WHERE product_keys_text MATCH "
    "@match) f CROSS JOIN main.product_keys k ON k.key_id = f.found_key";

// Who holds an inventory product's units: the shop first when it holds some, then each
// partner holding some by name.
json ownersOf(Ctx& ctx, const std::string& productId) {
  json owners = json::array();
  const data::Quantity shop = partner_stock::shopHolding(ctx, productId);
  if (shop > 0) owners.push_back({{"partnerId", nullptr}, {"name", nullptr}, {"qty", shop}});
  std::vector<std::pair<std::string, json>> partners;
  for (const partner_stock::PartnerHolding& h : partner_stock::partnerHoldings(ctx, productId)) {
    // Partners whose units are used up, or whose balance is negative, are not shown as owners.
    if (h.available <= 0) continue;
    auto row = ctx.db().get("SELECT name FROM partner WHERE id = ?1", h.partnerId);
    // A holding whose partner row is missing is still listed, with the partner's id in place of a
    // name.
    const std::string name = row ? row->get<std::string>(0) : h.partnerId;
    partners.emplace_back(name, json{{"partnerId", h.partnerId}, {"name", name}, {"qty", h.available}});
  }
  // The stable sort keeps partners whose names compare equal in the order partnerHoldings gave
  // them.
  std::stable_sort(partners.begin(), partners.end(),
                   [](const auto& a, const auto& b) { return data::compareNames(a.first, b.first) < 0; });
  for (auto& [name, entry] : partners) owners.push_back(std::move(entry));
  return owners;
}

}  // namespace

// The product list: the shop's products in the cached name order (the worker's collation,
// case and accents ignored), by name as stored with exact code matches first, or by sale
// rate; filtered by archive, kind, category, search text and stock.
json productList(Ctx& ctx, const ProductListArgs& args) {
  Database& db = ctx.db();
  const std::string keys = productKeysFrom(db);
  const data::PageRequest page{args.after, static_cast<int>(args.limit)};
  const std::string& sort = args.sort;
  // The key columns hold folded text, so the search is folded by the same rule before any
  // comparison.
  const std::string search = data::foldName(args.search.value_or(""));
  const std::optional<std::string>& kind = args.kind;
  const std::optional<std::string>& category = args.category;
  const std::string stock = args.stock.value_or("");
  const bool archived = args.archived;
  const std::optional<std::string>& owner = args.owner;

  // Conditions are added as fixed text, and the values they name are bound when the query runs.
  std::string where = "k.org_id = @org";
  if (!archived) where += " AND k.active = 1";
  if (kind) where += " AND p.kind = @kind";
  if (category) where += " AND p.category_id = @category";
  // The count below stops at kFewMatches: 499 matches read from the index, while 500 or 5,000 both
  // read in list order. It counts matches in the whole index, before the other filters apply.
  const std::optional<std::string> match = textIndexMatch(db, search);
  // The LIKE stays even when rows come from the index, as the index only narrows them. The escape
  // character must be the one likeContains uses.
  if (!search.empty()) where += " AND k.search_text LIKE @pattern ESCAPE '!'";
  // A search the text index finds in few products is read from the index and sorted; one
  // it finds in many is read in list order, where a page fills after a few rows.
  const bool fromIndex =
      match && db.get("SELECT count(*) FROM (SELECT 1 FROM main.product_keys_text WHERE "
                      "product_keys_text MATCH ?1 LIMIT ?2)",
                      *match, kFewMatches)
                       ->get<std::int64_t>(0) < kFewMatches;
  // The stock filters and the on_hand column share this expression, so a row is shown with the
  // quantity it was filtered by.
  const std::string onHand = inventory::onHandNowSql("p.id");
  // "low" includes products that have run out: with a minimum of 5 and none on hand, a product is
  // in both lists. Any other value adds no condition.
  if (stock == "low") {
    where += " AND p.inventory_enabled = 1 AND p.min_stock > 0 AND " + onHand +
             " <= p.min_stock";
  } else if (stock == "out") {
    where += " AND p.inventory_enabled = 1 AND " + onHand + " <= 0";
  }
  // One partner's products: those it owns and those it holds units of.
  if (owner) {
    where += " AND (p.partner_id = @owner OR EXISTS (SELECT 1 FROM stock_owner_move om WHERE om.product_id = p.id "
             "AND om.partner_id = @owner AND om.voided_at IS NULL GROUP BY om.product_id HAVING sum(om.qty) <> 0))";
  }
  // Rank 0 marks a whole code or barcode match. A NULL key compares as NULL and falls to ELSE, and
  // an empty search ranks every row 1.
  const std::string exact =
      "(CASE WHEN @search <> '' AND (k.code_key = @search OR k.barcode_key = @search) THEN 0 "
      "ELSE 1 END)";

  // The parts of the cursor that the chosen order does not use keep these defaults and are still
  // passed to the query.
  std::string order;
  std::vector<std::uint8_t> afterKey;
  std::string afterText;
  std::int64_t afterNumber = 0;
  std::string afterId;
  if (sort == "listed") {
    order = exact + ", p.name, p.id";
    if (!page.after.is_null()) {
      // After the cursor [0, "Soap", "p7"] come rank 0 rows with a later name, then "Soap" rows
      // with an id above "p7", and all rank 1 rows. The id settles equal names, so no row is
      // repeated or skipped between them.
      afterNumber = cursorPart(page.after, 0).get<std::int64_t>();
      afterText = cursorPart(page.after, 1).get<std::string>();
      afterId = cursorPart(page.after, 2).get<std::string>();
      where += " AND (" + exact + " > @c0 OR (" + exact +
               " = @c0 AND (p.name > @c1 OR (p.name = @c1 AND p.id > @cid))))";
    }
  } else if (sort == "rate") {
    // Rates run downwards and ids upwards, so the condition mixes < and >: after [500, "p7"] come
    // rates below 500, or 500 with an id above "p7".
    order = "p.sale_rate DESC, p.id";
    if (!page.after.is_null()) {
      afterNumber = cursorPart(page.after, 0).get<std::int64_t>();
      afterId = cursorPart(page.after, 1).get<std::string>();
      where += " AND (p.sale_rate < @c0 OR (p.sale_rate = @c0 AND p.id > @cid))";
    }
  } else {
    // Any other sort value ends up here. The order continues the columns of the
    // product_keys_order_text index after org_id and active, so active products can be read from
    // the kept table without sorting.
    order = "k.sort_key, k.product_id";
    if (!page.after.is_null()) {
      afterKey = fromHex(cursorPart(page.after, 0).get<std::string>());
      afterId = cursorPart(page.after, 1).get<std::string>();
      where += " AND (k.sort_key > @key OR (k.sort_key = @key AND k.product_id > @cid))";
    }
  }

  // on_hand is NULL for a product without inventory, and variant_count leaves out archived
  // variants. The LEFT JOIN keeps products that have no category.
  const std::string sql =
      "SELECT p.id, p.name, p.code, p.barcode, p.unit, p.sale_rate, p.buy_rate, p.kind, "
      "p.category_id, c.name AS category_name, p.brand, p.model, p.description, "
      "p.warranty_value, p.warranty_unit, p.image_uri, p.inventory_enabled, p.min_stock, "
      "p.track_serials, p.batch_mode, p.parent_product_id, p.partner_id, "
      "p.archived_at IS NOT NULL AS archived, "
      "(SELECT count(*) FROM product v WHERE v.parent_product_id = p.id AND v.archived_at IS "
      "NULL) AS variant_count, "
      "CASE WHEN p.inventory_enabled THEN " + std::string(onHand) + " END AS on_hand, " +
      exact + " AS exact_rank, k.sort_key AS sort_key "
      "FROM " + (fromIndex ? std::string(kFromIndex) : keys + " k") +
      " JOIN main.product p ON p.id = k.product_id "
      "LEFT JOIN product_category c ON c.id = p.category_id WHERE " + where +
      " ORDER BY " + order + " LIMIT @limit";
  const std::string pattern = data::likeContains(search);
  // This is a view of afterKey, which must stay alive and unchanged until the query has run.
  const std::span<const std::uint8_t> keyBytes(afterKey);
  const std::string kindText = kind.value_or("");
  const std::string categoryText = category.value_or("");
  const std::string ownerText = owner.value_or("");
  auto rows = db.all(sql, data::Named{{"org", ctx.orgId()},
                                      {"kind", kindText},
                                      {"category", categoryText},
                                      {"owner", ownerText},
                                      {"pattern", pattern},
                                      {"match", match.value_or("")},
                                      {"search", search},
                                      {"c0", afterNumber},
                                      {"c1", afterText},
                                      {"cid", afterId},
                                      {"key", keyBytes},
                                      {"limit", page.limit + 1}});
  std::vector<json> out;
  out.reserve(rows.size());
  for (const data::Row& row : rows) {
    json item = productJson(row);
    // These two columns were selected only to build the cursor, so they are taken out of the item.
    item.erase("sortKey");
    item.erase("exactRank");
    // This runs queries of its own for each inventory row, the extra row beyond the page included.
    if (row.get<bool>("inventory_enabled")) item["owners"] = ownersOf(ctx, row.get<std::string>("id"));
    if (sort == "listed") {
      // The parts stand in the order in which the cursor branch for this sort reads them back.
      item["cursor"] = {row.get<std::int64_t>("exact_rank"), row.get<std::string>("name"),
                        row.get<std::string>("id")};
    } else if (sort == "rate") {
      item["cursor"] = {row.get<std::int64_t>("sale_rate"), row.get<std::string>("id")};
    } else {
      item["cursor"] = {toHex(row.get<std::vector<std::uint8_t>>("sort_key")),
                        row.get<std::string>("id")};
    }
    out.push_back(std::move(item));
  }
  // Up to limit + 1 items arrive here; the extra one shows that another page follows.
  return data::pageOf(std::move(out), page.limit);
}

}  // namespace vorn::areas::products
