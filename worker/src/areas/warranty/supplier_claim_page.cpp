// supplierClaimPage: supplier claims by tab and search, newest sent first, paged.
#include "areas/warranty/claims.hpp"
#include "areas/warranty/operations.generated.hpp"

namespace vorn::areas::warranty {

using Opt = std::optional<std::string>;

// Builds one page of the supplier claim list as JSON. Empty filters bind as NULL and drop out of
// the WHERE clause, so one statement serves every mix of tab, product, supplier, customer claim
// and search text. Paging works by position: each row carries a cursor, and the caller sends the
// last one back as args.after.
nlohmann::json supplierClaimPage(Ctx& ctx, const SupplierClaimPageArgs& args) {
  Opt pattern, afterOn, afterId;
  if (!trimmed(args.search).empty()) pattern = containsPattern(args.search);
  // Anything but a two-item array leaves both values NULL, which means the first page.
  if (args.after.is_array() && args.after.size() == 2) {
    afterOn = args.after[0].get<std::string>();
    afterId = args.after[1].get<std::string>();
  }
  // The row comparison and the ORDER BY must use the same two columns. The id breaks ties between
  // claims sent on the same day, so none is repeated or skipped at a page edge. A tab other than
  // all, open or closed matches no row.
  const auto found = ctx.db().all(
      "SELECT c.id, c.sent_on, c.outcome, c.outcome_on, c.issue, c.product_id, p.name, c.serial_text, c.qty, "
      "c.supplier_id, su.name, c.customer_claim_id FROM supplier_claim c JOIN product p ON p.id = c.product_id "
      "JOIN party su ON su.id = c.supplier_id WHERE c.org_id = ?1 "
      "AND (?2 = 'all' OR (?2 = 'open' AND c.outcome = 'open') OR (?2 = 'closed' AND c.outcome <> 'open')) "
      "AND (?3 IS NULL OR c.product_id = ?3) AND (?4 IS NULL OR c.supplier_id = ?4) "
      "AND (?5 IS NULL OR c.customer_claim_id = ?5) "
      "AND (?6 IS NULL OR lower(p.name) LIKE ?6 ESCAPE '!' OR lower(su.name) LIKE ?6 ESCAPE '!' "
      "OR lower(c.serial_text) LIKE ?6 ESCAPE '!' OR lower(c.issue) LIKE ?6 ESCAPE '!') "
      "AND (?7 IS NULL OR (c.sent_on, c.id) < (?7, ?8)) ORDER BY c.sent_on DESC, c.id DESC LIMIT ?9",
      ctx.orgId(), args.tab, args.productId, args.supplierId, args.customerClaimId, pattern, afterOn, afterId,
      args.limit + 1);
  auto text = [](const data::Row& r, int i) {
    return r.isNull(i) ? nlohmann::json(nullptr) : nlohmann::json(r.get<std::string>(i));
  };
  nlohmann::json rows = nlohmann::json::array();
  // One row more than the limit was asked for; it only tells whether another page exists. With a
  // limit of 20 and 21 rows found, 20 are returned and more is true.
  for (std::size_t i = 0; i < found.size() && static_cast<std::int64_t>(i) < args.limit; ++i) {
    const data::Row& r = found[i];
    rows.push_back({{"id", r.get<std::string>(0)},
                    {"sentOn", r.get<std::string>(1)},
                    {"outcome", r.get<std::string>(2)},
                    {"outcomeOn", text(r, 3)},
                    {"issue", r.get<std::string>(4)},
                    {"productId", r.get<std::string>(5)},
                    {"productName", r.get<std::string>(6)},
                    {"serial", text(r, 7)},
                    {"qty", r.get<std::int64_t>(8)},
                    {"supplierId", r.get<std::string>(9)},
                    {"supplierName", r.get<std::string>(10)},
                    {"customerClaimId", text(r, 11)},
                    {"cursor", {r.get<std::string>(1), r.get<std::string>(0)}}});
  }
  return {{"rows", rows}, {"more", static_cast<std::int64_t>(found.size()) > args.limit}};
}

}  // namespace vorn::areas::warranty
