/*
 * Finds the products that can be queued for labels and the choices for filtering them.
 * labelProducts builds one query from a fixed condition plus a clause per filter,
 * labelProductsByIds reloads chosen rows, and labelFilters lists categories and suppliers. The
 * product queries share kLabelRowSelect and labelRow, so their rows have the same shape.
 */
#include <algorithm>

#include "areas/inventory/services.hpp"
#include "areas/labels/label_engine.hpp"
#include "areas/labels/label_rows.hpp"
#include "areas/labels/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::labels {

using nlohmann::json;

namespace {

// Caps the rows of one answer; the id list is not capped.
constexpr std::int64_t kMaxRows = 400;
constexpr std::int64_t kRecentDays = 30;

}  // namespace

// Active stocked items (not services) by name; `rows` holds the first `limit`, `ids` every
// match so that "select all" can take them without reading the rows.
json labelProducts(Ctx& ctx, const LabelProductsArgs& args) {
  // A limit of 0 or less becomes 1, and 1000 becomes 400.
  const std::int64_t limit = std::clamp<std::int64_t>(args.limit, 1, kMaxRows);
  const std::string& chip = args.chip;
  // Each clause added below ends with a space, since the next clause or the ORDER BY is appended
  // directly, and each named parameter is bound next to its clause.
  std::string where =
      "WHERE p.org_id = @org AND p.archived_at IS NULL AND p.kind = 'item' AND p.inventory_enabled = 1 ";
  data::Named params{{"org", ctx.orgId()}};
  const std::string& text = args.search;
  // Matches a part of the name, code or barcode. With instr, % and _ in the search are ordinary
  // characters, unlike with LIKE.
  if (!text.empty()) {
    where += "AND (instr(lower(p.name), lower(@text)) > 0 OR instr(lower(coalesce(p.code, '')), lower(@text)) > 0 "
             "OR instr(lower(coalesce(p.barcode, '')), lower(@text)) > 0) ";
    params.values.emplace_back("text", text);
  }
  if (args.categoryId) {
    where += "AND p.category_id = @category ";
    params.values.emplace_back("category", *args.categoryId);
  }
  if (args.supplierId) {
    where += "AND p.supplier_id = @supplier ";
    params.values.emplace_back("supplier", *args.supplierId);
  }
  std::string order = "ORDER BY lower(p.name), p.id";
  // At most one chip applies; an unknown one adds no condition. A product with a minimum stock of
  // 0 never counts as low, and stock equal to the minimum does.
  if (chip == "low") {
    where += "AND p.min_stock > 0 AND " + inventory::onHandNowSql("p.id") + " <= p.min_stock ";
  } else if (chip == "recent") {
    where += "AND p.created_at >= @since ";
    // Times are in milliseconds. Thirty days are 2,592,000,000, more than 32 bits signed can hold,
    // so the constant has to stay 64-bit.
    params.values.emplace_back("since", ctx.now() - kRecentDays * 86400000);
    order = "ORDER BY p.created_at DESC, p.id";
  } else if (chip == "barcode") {
    where += "AND trim(coalesce(p.barcode, '')) <> '' ";
  } else if (chip == "nobarcode") {
    where += "AND trim(coalesce(p.barcode, '')) = '' ";
  } else if (chip == "changed") {
    const json stored = settings::readSettings(ctx.db(), ctx.orgId()).value("desktopLabels", json(""));
    const json last = readLabelSettings(stored.is_string() ? stored.get<std::string>() : "")["lastPrintedAt"];
    // Without a recorded print time no condition is added, and every product that passes the other
    // filters is listed.
    if (last.is_number()) {
      where += "AND p.updated_at > @last ";
      params.values.emplace_back("last", last.get<std::int64_t>());
    }
  }
  json rows = json::array();
  json ids = json::array();
  // Reads every match even past the limit, because the ids and the total need them. With a limit
  // of 100 and 250 matches, the answer has 100 rows, 250 ids and `more` set.
  for (const data::Row& row : ctx.db().all(std::string(kLabelRowSelect) + where + order, params)) {
    if (static_cast<std::int64_t>(rows.size()) < limit) rows.push_back(labelRow(row));
    ids.push_back(row.get<std::string>("id"));
  }
  const auto total = static_cast<std::int64_t>(ids.size());
  return {{"rows", std::move(rows)}, {"total", total}, {"more", total > limit}, {"ids", std::move(ids)}};
}

// Keeps the order of the given ids and repeats a row for a repeated id. Ids not found in the shop
// are skipped; archived products are still returned.
json labelProductsByIds(Ctx& ctx, const LabelProductsByIdsArgs& args) {
  json rows = json::array();
  for (const std::string& id : args.ids.value_or(std::vector<std::string>())) {
    auto row = ctx.db().get(std::string(kLabelRowSelect) + "WHERE p.org_id = ?1 AND p.id = ?2", ctx.orgId(), id);
    if (row) rows.push_back(labelRow(*row));
  }
  return rows;
}

// Categories are listed even when no product uses them, while suppliers need at least one product
// that is not archived.
json labelFilters(Ctx& ctx, const LabelFiltersArgs&) {
  json categories = json::array();
  for (const data::Row& r : ctx.db().all("SELECT id, name FROM product_category WHERE org_id = ?1 ORDER BY lower(name), id",
                                         ctx.orgId()))
    categories.push_back(r.toJson());
  json suppliers = json::array();
  // DISTINCT is needed because the join yields a supplier once per product.
  for (const data::Row& r : ctx.db().all("SELECT DISTINCT s.id, s.name FROM party s JOIN product p ON p.supplier_id = s.id "
                                         "WHERE p.org_id = ?1 AND p.archived_at IS NULL ORDER BY lower(s.name), s.id",
                                         ctx.orgId()))
    suppliers.push_back(r.toJson());
  return {{"categories", std::move(categories)}, {"suppliers", std::move(suppliers)}};
}

}  // namespace vorn::areas::labels
