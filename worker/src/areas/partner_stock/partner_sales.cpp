// The Partner Sales rows: every live owner part of a sale or a sales return of the period,
// valued as the partner's account values it.
#include <algorithm>
#include <map>
#include <tuple>

#include "areas/partner_stock/services.hpp"
#include "data/collation.hpp"

namespace vorn::areas::partner_stock {

using data::Money;
using data::Quantity;
using data::Row;

// Sorting on "voided_at IS NOT NULL" puts live parts (0) before voided ones (1), and rowid then
// takes the earliest. A voided part still answers when no live one is left.
std::pair<std::string, std::int64_t> saleRuleOn(data::OperationContext& ctx,
                                                const std::string& saleLineId,
                                                const std::string& partnerId) {
  auto row = ctx.db().get(
      "SELECT om.rule_kind, om.rule_bp FROM stock_owner_move om JOIN stock_movement m ON m.id = "
      "om.movement_id WHERE m.document_line_id = ?1 AND m.kind = 'sale' AND om.partner_id = ?2 "
      "ORDER BY om.voided_at IS NOT NULL, om.rowid LIMIT 1",
      saleLineId, partnerId);
  // A part stored without a rule kind reads the same as no part at all, so the caller needs no
  // null check.
  if (!row || row->isNull(0)) return {"full", 0};
  return {row->get<std::string>(0), row->get<std::int64_t>(1)};
}

std::vector<PartnerSalesRow> partnerSalesRows(data::OperationContext& ctx, const std::string& from,
                                              const std::string& to, bool byProduct) {
  std::map<std::pair<std::string, std::string>, PartnerSalesRow> rows;
  // The inner join on movement_id leaves out owner transfers, which are written without a
  // movement. BETWEEN keeps both end dates.
  for (const Row& row : ctx.db().all(
           "SELECT om.partner_id, pa.name, om.product_id, p.name, p.unit, m.kind, om.qty, "
           "om.unit_cost, om.rule_kind, "
           "om.rule_bp, l.taxable, l.qty, l.source_line_id FROM stock_owner_move om "
           "JOIN stock_movement m ON m.id = om.movement_id JOIN document d ON d.id = m.document_id "
           "JOIN document_line l ON l.id = m.document_line_id JOIN partner pa ON pa.id = "
           "om.partner_id "
           "JOIN product p ON p.id = om.product_id "
           "WHERE om.org_id = ?1 AND om.voided_at IS NULL AND m.cctv_move_id IS NULL AND d.status "
           "= 'issued' "
           "AND d.deleted_at IS NULL AND ((m.kind = 'sale' AND d.type = 'invoice') OR (m.kind = "
           "'sale_return' AND "
           "d.type = 'sales_return')) AND d.issue_date BETWEEN ?2 AND ?3",
           ctx.orgId(), from, to)) {
    const std::string partnerId = row.get<std::string>(0);
    const Quantity qty = row.get<std::int64_t>(6);
    const Quantity units = qty < 0 ? -qty : qty;
    const Quantity lineQty = row.get<std::int64_t>(11);
    // The part's share of the line's taxable amount: for a line of 5000 at 10000, a part of 2000
    // gets 10000 × 2000 / 5000 = 4000. The test on lineQty avoids a division by zero.
    const Money sale = lineQty > 0 ? data::mulDiv(row.get<std::int64_t>(10), units, lineQty) : 0;
    // Quantities are thousandths of a unit, hence the division by 1000: 2500 at a unit cost of 400
    // comes to 1000.
    const Money cost = data::mulDiv(units, row.get<std::int64_t>(7), 1000);
    std::pair<std::string, std::int64_t> rule{"full", 0};
    // A sale part carries its own rule. A return takes the rule of the sale line it refers to, so
    // it undoes the split the sale was made under; without a source line it stays at "full", 0.
    if (row.get<std::string>(5) == "sale") {
      if (!row.isNull(8)) rule = {row.get<std::string>(8), row.get<std::int64_t>(9)};
    } else if (auto source = row.get<std::optional<std::string>>(12)) {
      rule = saleRuleOn(ctx, *source, partnerId);
    }
    const Money shop = shopKeeps(rule.first, rule.second, sale, cost);
    const int sign = row.get<std::string>(5) == "sale" ? 1 : -1;
    // When rows are per partner, the product half of the key is empty, so all the partner's
    // products add up in one row.
    PartnerSalesRow& out = rows[{partnerId, byProduct ? row.get<std::string>(2) : std::string()}];
    out.partnerId = partnerId;
    out.partnerName = row.get<std::string>(1);
    if (byProduct) {
      out.productId = row.get<std::string>(2);
      out.productName = row.get<std::string>(3);
      out.unit = row.get<std::string>(4);
    }
    // The sign comes from the movement kind, as `units` is already absolute: 2000 sold and 500
    // returned leave 1500.
    out.qty += sign * units;
    out.sales += sign * sale;
    out.shopShare += sign * shop;
    out.due += sign * (sale - shop);
  }
  std::vector<PartnerSalesRow> out;
  for (auto& [key, row] : rows) {
    // A sale returned in full within the period can cancel out to nothing; a row whose quantity is
    // 0 but which still has money in it is kept.
    if (row.qty != 0 || row.sales != 0 || row.due != 0 || row.shopShare != 0)
      out.push_back(std::move(row));
  }
  // Ids settle equal names, so the order does not vary between runs.
  std::sort(out.begin(), out.end(), [](const PartnerSalesRow& a, const PartnerSalesRow& b) {
    const int byName = data::compareNames(a.partnerName, b.partnerName);
    if (byName != 0) return byName < 0;
    if (a.partnerId != b.partnerId) return a.partnerId < b.partnerId;
    const int byProductName = data::compareNames(a.productName, b.productName);
    if (byProductName != 0) return byProductName < 0;
    return a.productId < b.productId;
  });
  return out;
}

}  // namespace vorn::areas::partner_stock
