/*
 * Turns a purchase document into material for the label queue. The document is checked first, then
 * its lines are summed per product, and each product is loaded as a queue row with its copies and,
 * if tracked, its serials. `copies` and `only` are keyed by product id to go with the rows.
 */
#include <algorithm>

#include "areas/labels/label_rows.hpp"
#include "areas/labels/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::labels {

using nlohmann::json;

// A purchase's products with one copy per whole unit bought (at least 1), and per
// serial-tracked product the serials it brought and its units without one.
json labelPurchaseLines(Ctx& ctx, const LabelPurchaseLinesArgs& args) {
  const std::string& id = args.documentId;
  // The line and serial queries below filter by document id alone, so this check is what ties them
  // to the shop.
  auto doc = ctx.db().get("SELECT number FROM document WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
                          ctx.orgId(), id);
  if (!doc) throw data::DomainError("document.not_found", "no such document");
  json rows = json::array();
  json copies = json::object();
  json only = json::object();
  // Several lines of one product merge into one row, placed where the product first appears in the
  // purchase. Lines whose product is not an item are left out.
  for (const data::Row& line :
       ctx.db().all("SELECT l.product_id, sum(l.qty) AS qty, min(l.line_no) AS first FROM document_line l JOIN product p "
                    "ON p.id = l.product_id WHERE l.document_id = ?1 AND p.kind = 'item' GROUP BY l.product_id "
                    "ORDER BY first",
                    id)) {
    const std::string productId = line.get<std::string>("product_id");
    auto row = ctx.db().get(std::string(kLabelRowSelect) + "WHERE p.org_id = ?1 AND p.id = ?2", ctx.orgId(), productId);
    if (!row) continue;
    json r = labelRow(*row);
    // Quantities are in thousandths and part units are dropped: 2500 gives 2 copies, while 400
    // gives 0, raised to 1.
    const std::int64_t units = std::max<std::int64_t>(1, line.get<std::int64_t>("qty") / 1000);
    copies[productId] = units;
    // labelRow has turned the stored 0 or 1 into a boolean; the raw number would not equal true in
    // JSON.
    if (r["trackSerials"] == true) {
      json serials = json::array();
      for (const data::Row& s : ctx.db().all(
               "SELECT s.serial FROM product_serial s JOIN document_line l ON l.id = s.source_line_id "
               "WHERE l.document_id = ?1 AND s.product_id = ?2 ORDER BY s.serial_key, s.id",
               id, productId))
        serials.push_back(s.get<std::string>("serial"));
      // Five units with three serials leave two unnamed; more serials than units gives 0, not a
      // negative count.
      only[productId] = {{"serials", serials},
                         {"unnamed", std::max<std::int64_t>(0, units - static_cast<std::int64_t>(serials.size()))}};
    }
    rows.push_back(std::move(r));
  }
  return {{"rows", std::move(rows)}, {"copies", std::move(copies)}, {"only", std::move(only)},
          {"number", doc->isNull(0) ? json() : json(doc->get<std::string>("number"))}};
}

}  // namespace vorn::areas::labels
