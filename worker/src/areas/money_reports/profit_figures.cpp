// The figures of the profit reports, read once per report.
#include "areas/money_reports/profit_figures.hpp"

#include <algorithm>
#include <tuple>

#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/collation.hpp"

namespace vorn::areas::money_reports {

using data::Money;
using data::Quantity;
using data::Row;

// Adds up the sales, stock costs, partner shares, expenses and write-offs of a date range and
// turns them into a profit summary or into rows by product. Both paths first refresh the cost
// ledger and ask once whether there is partner stock; if so, the partners' part is read separately
// and subtracted. Ledger value changes keep their sign, so a sale's cost stays negative until
// profitSummary turns the sums round. cogsFigures and partnerSteps read the ledger as it stands,
// so a direct caller must refresh it first. Quantities are thousandths of a unit, and amounts are
// rounded before a sign is put on.
void freshCosts(data::OperationContext& ctx) { inventory::refreshCosts(ctx); }

Money lineServiceCost(Money unitServiceCost, Quantity qty, int sign) {
  // The 1000 turns thousandths back into units. At a unit cost of 3, a quantity of 1500 gives 4.5,
  // counted as 5, and a return of 500 gives 1.5, counted as -2, so the pair leaves 3.
  return sign * data::mulDiv(unitServiceCost, qty, 1000);
}

// Expects the ledger's sign, where stock that leaves is negative; -1 or 1 is enough, as
// cogsFigures passes. A quantity of zero is neither lost nor added. The WHERE clause in
// productProfitRows spells out the same rule in SQL, so the two must change together.
bool isLost(const std::string& kind, Quantity qty) {
  return (kind == "adjustment" || kind == "stock_take") && qty < 0;
}

// A site movement counts as added whatever its sign, while a correction must be above zero.
bool isAdded(const std::string& kind, Quantity qty) {
  return kind == "site" || ((kind == "adjustment" || kind == "stock_take") && qty > 0);
}

// Gives one part per owner move that is not voided, so a line filled from two partners' stock
// gives two parts and a line with none gives nothing. The range is tested against the document's
// issue date, not the date of the movement.
std::vector<PartnerSalePart> partnerSaleParts(data::OperationContext& ctx, const std::string& low,
                                              const std::string& high) {
  std::vector<PartnerSalePart> parts;
  for (const Row& row : ctx.db().all(
           "SELECT om.partner_id, om.product_id, m.kind, om.qty, om.unit_cost, om.rule_kind, "
           "om.rule_bp, l.taxable, l.qty, l.source_line_id, d.id, d.issue_date "
           "FROM document d JOIN stock_movement m ON m.document_id = d.id "
           "JOIN stock_owner_move om ON om.movement_id = m.id AND om.voided_at IS NULL "
           "JOIN document_line l ON l.id = m.document_line_id "
           "WHERE d.org_id = ?1 AND d.type IN ('invoice', 'sales_return') AND d.status = 'issued' "
           "AND d.deleted_at IS NULL AND d.issue_date BETWEEN ?2 AND ?3 AND m.cctv_move_id IS NULL "
           "AND ((m.kind = 'sale' AND d.type = 'invoice') OR (m.kind = 'sale_return' AND d.type = "
           "'sales_return'))",
           ctx.orgId(), low, high)) {
    const Quantity qty = row.get<std::int64_t>(3);
    // Work on the size alone. The sign comes from the movement's kind further down, so a return is
    // rounded the same way as its sale.
    const Quantity units = qty < 0 ? -qty : qty;
    const Quantity lineQty = row.get<std::int64_t>(8);
    // The partner's sale is a share of the line's taxable amount by quantity: 3000 out of a line
    // of 5000 with 50000 taxable gives 30000. A line quantity of zero or less gives 0 instead of a
    // division by zero.
    const Money sale = lineQty > 0 ? data::mulDiv(row.get<std::int64_t>(7), units, lineQty) : 0;
    const Money cost = data::mulDiv(units, row.get<std::int64_t>(4), 1000);
    const bool isSale = row.get<std::string>(2) == "sale";
    std::pair<std::string, std::int64_t> rule{"full", 0};
    if (isSale) {
      // A sale carries its rule on the owner move itself; where the rule kind is null, the default
      // pair stays.
      if (!row.isNull(5)) rule = {row.get<std::string>(5), row.get<std::int64_t>(6)};
    } else if (auto source = row.get<std::optional<std::string>>(9)) {
      // A return asks for the rule by the line it takes back and the partner, not by the rule
      // columns of its own move. With no source line the default pair stays.
      rule = partner_stock::saleRuleOn(ctx, *source, row.get<std::string>(0));
    }
    const int sign = isSale ? 1 : -1;
    // shopKeeps works on the unsigned sale and cost, and its result is signed afterwards. A sale
    // of 30000 under a commission of 1000 basis points leaves the shop 3000; a return of the same
    // size counts as -3000.
    parts.push_back({row.get<std::string>(10), row.get<std::string>(1), row.get<std::string>(11),
                     sign * units, sign * sale,
                     sign * partner_stock::shopKeeps(rule.first, rule.second, sale, cost)});
  }
  return parts;
}

// Folds the owner moves into one entry per costed movement. The range is tested against the
// ledger's occurred_on, the same date the ledger reads use, so each entry can be subtracted from
// the movement it belongs to.
std::map<std::string, PartnerStep> partnerSteps(data::OperationContext& ctx, const std::string& low,
                                                const std::string& high) {
  std::map<std::string, PartnerStep> steps;
  for (const Row& row : ctx.db().all(
           "SELECT c.movement_id, c.product_id, c.kind, c.occurred_on, c.qty, om.qty, om.unit_cost "
           "FROM stock_cost c JOIN stock_owner_move om ON om.movement_id = c.movement_id AND "
           "om.voided_at IS NULL WHERE c.org_id = ?1 AND c.occurred_on BETWEEN ?2 AND ?3",
           ctx.orgId(), low, high)) {
    // Several owner moves can share a movement. The entry starts at zero and the partners' figures
    // add up, while the movement's own fields, its quantity included, are only written again with
    // the same values.
    PartnerStep& step = steps[row.get<std::string>(0)];
    step.productId = row.get<std::string>(1);
    step.kind = row.get<std::string>(2);
    step.occurredOn = row.get<std::string>(3);
    const Quantity movementQty = row.get<std::int64_t>(4);
    const Quantity qty = row.get<std::int64_t>(5);
    const Money value = data::mulDiv(qty < 0 ? -qty : qty, row.get<std::int64_t>(6), 1000);
    const Money change = qty < 0 ? -value : value;
    step.movementQty = movementQty;
    step.qty += qty;
    step.value += change;
    // Stock that goes out has a negative change, so cogs rises by it: 3000 out at a unit cost of
    // 100 gives a value of -300 and a cogs of 300. Loss is judged by the whole movement's
    // quantity, as the ledger reads judge it. For other kinds cogs stays 0.
    if (step.kind == "sale" || step.kind == "sale_return" || isLost(step.kind, movementQty))
      step.cogs -= change;
  }
  return steps;
}

// There is no lower date bound, so the list reaches back to the earliest transfer; a caller that
// wants one period has to look at occurredOn.
std::vector<PartnerTransfer> partnerTransfers(data::OperationContext& ctx, const std::string& high) {
  std::vector<PartnerTransfer> transfers;
  for (const Row& row : ctx.db().all(
           "SELECT om.product_id, om.occurred_on, om.qty, om.unit_cost FROM partner pa "
           "JOIN stock_owner_move om ON om.partner_id = pa.id AND om.voided_at IS NULL "
           "WHERE pa.org_id = ?1 AND om.kind = 'transfer' AND om.occurred_on <= ?2",
           ctx.orgId(), high)) {
    const Quantity qty = row.get<std::int64_t>(2);
    const Money value = data::mulDiv(qty < 0 ? -qty : qty, row.get<std::int64_t>(3), 1000);
    // Stock gained by the partner is stock the shop gave up: 2000 at a unit cost of 150 gives 300,
    // and -2000 gives -300.
    transfers.push_back({row.get<std::string>(0), row.get<std::string>(1), qty > 0 ? value : -value});
  }
  return transfers;
}

// Makes three reads, each with its own date: expense lines by expense_date, commissions by the
// invoice's issue_date, write-offs by paid_on. Lines charged to partners stay in both the sum and
// the categories; only expenses() takes them off. With lines of 7000, commission of 500 and 2000
// charged to a partner, it gives 5500.
ExpenseFigures expenseFigures(data::OperationContext& ctx, const ReportRange& range) {
  ExpenseFigures out;
  const std::string low = lowBound(range);
  const std::string high = highBound(range);
  for (const Row& row : ctx.db().all(
           "SELECT el.category_id, coalesce(ec.name, ''), sum(el.amount), "
           "sum(CASE WHEN e.partner_way = 'charged_to' THEN el.amount ELSE 0 END) "
           "FROM expense e JOIN expense_line el ON el.expense_id = e.id "
           "LEFT JOIN expense_category ec ON ec.id = el.category_id "
           "WHERE e.org_id = ?1 AND e.expense_date BETWEEN ?2 AND ?3 GROUP BY el.category_id",
           ctx.orgId(), low, high)) {
    std::string name = row.get<std::string>(1);
    // The name is empty for a line without a category and for one whose category row is not found.
    // It is replaced before the sort, so the entry is placed by the name that is shown.
    if (name.empty()) name = "Uncategorised";
    out.categories.emplace_back(std::move(name), row.get<std::int64_t>(2));
    out.lines += row.get<std::int64_t>(2);
    out.chargedToPartners += row.get<std::int64_t>(3);
  }
  std::sort(out.categories.begin(), out.categories.end(),
            [](const auto& a, const auto& b) { return data::compareNames(a.first, b.first) < 0; });
  const bool discounted = documents::commissionDiscounted(ctx);
  // A commission without a line id is on the whole invoice and takes the document's subtotal and
  // discount; one with a line id takes that line's amount and discount.
  for (const Row& row : ctx.db().all(
           "SELECT c.kind, c.value, CASE WHEN c.line_id IS NULL THEN d.subtotal ELSE l.amount END, "
           "CASE WHEN c.line_id IS NULL THEN d.discount_total ELSE l.discount END "
           "FROM document d JOIN commission c ON c.document_id = d.id "
           "LEFT JOIN document_line l ON l.id = c.line_id "
           "WHERE d.org_id = ?1 AND d.type = 'invoice' AND d.status = 'issued' AND d.deleted_at IS "
           "NULL AND d.issue_date BETWEEN ?2 AND ?3",
           ctx.orgId(), low, high)) {
    const Money base = documents::commissionBase(discounted, row.get<std::int64_t>(2),
                                                 row.get<std::int64_t>(3));
    out.commission += documents::commissionAmount(row.get<std::string>(0), row.get<std::int64_t>(1), base);
  }
  // A sum without GROUP BY gives exactly one row even when no payment matches, and coalesce turns
  // its null into 0, so the row is read without a check. An 'in' payment adds, another direction
  // subtracts, and reversed ones are left out.
  out.writeOffs = ctx.db()
                      .get("SELECT coalesce(sum(CASE direction WHEN 'in' THEN amount ELSE -amount "
                           "END), 0) FROM payment WHERE org_id = ?1 AND paid_on BETWEEN ?2 AND ?3 "
                           "AND kind = 'writeoff' AND reversed_at IS NULL",
                           ctx.orgId(), low, high)
                      ->get<std::int64_t>(0);
  return out;
}

CogsFigures cogsFigures(data::OperationContext& ctx, const ReportRange& range, bool partnerStock) {
  const std::string low = lowBound(range);
  const std::string high = highBound(range);
  CogsFigures out;
  const auto add = [&](const std::string& kind, Quantity qty, Money value) {
    if (kind == "sale") out.sold += value;
    else if (kind == "sale_return") out.back += value;
    else if (isLost(kind, qty)) out.lost += value;
  };
  // Grouping by the sign of the quantity as well as the kind keeps stock lost apart from stock
  // found; a sum over the kind alone would net the two. After that only the sign matters, so -1 or
  // 1 stands in for the quantity, and a zero quantity falls on the side that is not lost.
  for (const Row& row : ctx.db().all(
           "SELECT kind, CASE WHEN qty < 0 THEN -1 ELSE 1 END, sum(value_change) FROM stock_cost "
           "WHERE org_id = ?1 AND occurred_on BETWEEN ?2 AND ?3 GROUP BY 1, 2",
           ctx.orgId(), low, high)) {
    add(row.get<std::string>(0), row.get<std::int64_t>(1), row.get<std::int64_t>(2));
  }
  if (partnerStock) {
    // The partners' part of each movement is theirs, not the shop's.
    for (const auto& [id, step] : partnerSteps(ctx, low, high)) {
      const std::string& kind = step.kind;
      // Taking off a negative value moves the sum towards zero: a ledger sale of -500, of which
      // -300 is the partners', leaves -200. The quantity passed is 0 because add settles these two
      // kinds before it looks at it.
      if (kind == "sale" || kind == "sale_return") add(kind, 0, -step.value);
      else if (isLost(kind, step.movementQty)) out.lost -= step.value;
    }
  }
  return out;
}

SalesFigures salesFigures(data::OperationContext& ctx, const ReportRange& range, bool partnerStock) {
  const std::string low = lowBound(range);
  const std::string high = highBound(range);
  SalesFigures out;
  // taxable_total covers the whole document, so the service income summed below is already inside
  // this figure.
  out.salesValue =
      ctx.db()
          .get("SELECT coalesce(sum(CASE type WHEN 'invoice' THEN taxable_total ELSE -taxable_total "
               "END), 0) FROM document WHERE org_id = ?1 AND type IN ('invoice', 'sales_return') "
               "AND issue_date BETWEEN ?2 AND ?3 AND status = 'issued' AND deleted_at IS NULL",
               ctx.orgId(), low, high)
          ->get<std::int64_t>(0);
  for (const Row& row : ctx.db().all(
           "SELECT d.type, l.taxable, l.qty, l.service_cost FROM document d JOIN document_line l "
           "ON l.document_id = d.id AND l.service = 1 WHERE d.org_id = ?1 AND d.type IN "
           "('invoice', 'sales_return') AND d.issue_date BETWEEN ?2 AND ?3 AND d.status = "
           "'issued' AND d.deleted_at IS NULL",
           ctx.orgId(), low, high)) {
    const int sign = row.get<std::string>(0) == "invoice" ? 1 : -1;
    out.serviceIncome += sign * row.get<std::int64_t>(1);
    out.serviceCost += lineServiceCost(row.get<std::int64_t>(3), row.get<std::int64_t>(2), sign);
  }
  // Without partner stock both sums stay 0, which lets summaryOf subtract partnerSales without a
  // condition.
  if (partnerStock) {
    for (const PartnerSalePart& part : partnerSaleParts(ctx, low, high)) {
      out.partnerSales += part.sale;
      out.partnerShare += part.shopShare;
    }
  }
  return out;
}

// Expects costOfGoods as a positive cost. With 52500 of sales, 30000 of them the partners', the
// sale is 22500; adding a share of 3000 and taking off a cost of 500 gives a gross profit of
// 25000. Expenses of 5500 and write-offs of 100 then leave 19400.
ProfitSummary summaryOf(const SalesFigures& sales, Money costOfGoods, const ExpenseFigures& expenses,
                        bool partnerStock) {
  ProfitSummary s;
  s.sale = sales.salesValue - sales.partnerSales;
  // For display only: it is part of the sale, so the gross profit must not add it again. The
  // service cost is not part of the goods cost and is taken off on its own.
  s.serviceIncome = sales.serviceIncome;
  s.costOfGoods = costOfGoods;
  s.serviceCost = sales.serviceCost;
  const Money share = partnerStock ? sales.partnerShare : 0;
  s.grossProfit = (s.sale + share) - (s.costOfGoods + s.serviceCost);
  s.expenses = expenses.expenses();
  s.writeOffs = expenses.writeOffs;
  s.expenseWithWriteOffs = s.expenses + s.writeOffs;
  s.netProfit = s.grossProfit - s.expenses - s.writeOffs;
  // appendSummaryLines prints the share line when the field is set, whatever its amount, so a
  // share of 0 is still shown where there is partner stock.
  if (partnerStock) {
    s.partnerSales = sales.partnerSales;
    s.partnerShareToShop = sales.partnerShare;
  }
  return s;
}

ProfitSummary profitSummary(data::OperationContext& ctx, const ReportRange& range) {
  freshCosts(ctx);
  // Decided once and handed to each step, so that goods taken off the sales are taken off the cost
  // as well.
  const bool partnerStock = hasPartnerStock(ctx);
  const CogsFigures cogs = cogsFigures(ctx, range, partnerStock);
  // Turns the ledger's signs round: sold -100, back 100 and lost -100 give 100 - 100 + 100 = 100.
  return summaryOf(salesFigures(ctx, range, partnerStock), -cogs.sold - cogs.back - cogs.lost,
                   expenseFigures(ctx, range), partnerStock);
}

void appendSummaryLines(data::ReportDoc& doc, const ProfitSummary& summary, std::size_t width) {
  const auto line = [&](const std::string& label, const std::string& amount) {
    // At least two cells, because with one the amount would overwrite the label. The cells between
    // them stay blank.
    std::vector<std::string> cells(std::max<std::size_t>(width, 2));
    cells.front() = label;
    cells.back() = amount;
    doc.rows.push_back(reportRow("summary", std::move(cells)));
  };
  // Shows a cost as a deduction, so even 0 gets the minus mark. A negative cost adds to the profit
  // and prints plain; expenses get there when more is charged to partners than the lines and the
  // commission come to.
  const auto taken = [](Money amount) {
    return amount < 0 ? reports::reportMoney(-amount, true) : "(-) " + reports::reportMoney(amount, true);
  };
  if (summary.partnerShareToShop)
    line("Partners' share to the shop (+)", moneyCell(*summary.partnerShareToShop, true));
  // Zero counts as a profit; the label changes only below it.
  line(summary.grossProfit < 0 ? "Gross Loss" : "Gross Profit", moneyCell(summary.grossProfit, true));
  line("Expense", taken(summary.expenses));
  line("Write-Off", taken(summary.writeOffs));
  line(summary.netProfit < 0 ? "Net Loss" : "Net Profit", moneyCell(summary.netProfit, true));
}

}  // namespace vorn::areas::money_reports

namespace vorn::areas::money_reports {

namespace {

// The first line of a description, trimmed.
std::string firstLineOf(const std::string& description) {
  // Without a line break, find returns npos and substr takes the whole text.
  return data::trimText(description.substr(0, description.find('\n')));
}

// A template because it reads both the streamed row view and the stored Row. row.key must be set
// before the call, since it becomes the product id.
template <class R>
void takeProduct(ProductProfit& row, const R& r, int at) {
  // Columns from `at`: name, unit, parent id, parent name, category id, category name.
  row.productId = row.key;
  row.name = r.template get<std::string>(at);
  if (row.unit.empty()) row.unit = r.template get<std::optional<std::string>>(at + 1).value_or("");
  row.parentId = r.template get<std::optional<std::string>>(at + 2);
  row.parentName = r.template get<std::optional<std::string>>(at + 3).value_or("");
  row.categoryId = r.template get<std::optional<std::string>>(at + 4);
  row.categoryName = r.template get<std::optional<std::string>>(at + 5).value_or("");
}

}  // namespace

// Works in three passes whose order matters: sale lines create the rows, partner parts are
// subtracted from rows that must already exist, and ledger costs are then merged in, adding rows
// for products that had a cost but no sale.
std::vector<ProductProfit> productProfitRows(data::OperationContext& ctx, const ReportRange& range) {
  freshCosts(ctx);
  const std::string low = lowBound(range);
  const std::string high = highBound(range);
  const bool partnerStock = hasPartnerStock(ctx);
  std::map<std::string, ProductProfit> rows;
  constexpr const char* kProductColumns =
      "p.name, p.unit, p.parent_product_id, pp.name, p.category_id, pc.name";
  // Streamed in the index's order, not sorted: each row keeps the unit of its first sale
  // line (issue date, sequence, creation time, document, line number) as it goes.
  using LineKey = std::tuple<std::string, std::int64_t, std::int64_t, std::string, std::int64_t>;
  std::map<std::string, LineKey> firstLine;
  const std::vector<data::Param> params = {data::toParam(ctx.orgId()), data::toParam(low), data::toParam(high)};
  // kProductColumns fills columns 8 to 13, so the line key starts at 14; a column added ahead of
  // either shifts the indexes read in the callback. The LEFT JOINs keep text lines, which have no
  // product.
  ctx.db().eachWith(
      std::string("SELECT l.product_id, l.description, l.unit, l.qty, l.taxable, l.service, l.service_cost, "
                  "d.type, ") +
          kProductColumns +
          ", d.issue_date, coalesce(d.seq, -1), d.created_at, d.id, l.line_no "
          "FROM document d JOIN document_line l ON l.document_id = d.id "
          "LEFT JOIN product p ON p.id = l.product_id LEFT JOIN product pp ON pp.id = "
          "p.parent_product_id LEFT JOIN product_category pc ON pc.id = p.category_id "
          "WHERE d.org_id = ?1 AND d.type IN ('invoice', 'sales_return') AND d.issue_date "
          "BETWEEN ?2 AND ?3 AND d.status = 'issued' AND d.deleted_at IS NULL",
      data::Bindings{params, nullptr}, [&](const data::RowView& r) {
        const int sign = r.get<std::string_view>(7) == "invoice" ? 1 : -1;
        const auto productId = r.get<std::optional<std::string>>(0);
        std::string key;
        std::string textName;
        if (productId) {
          key = *productId;
        } else {
          textName = firstLineOf(r.get<std::string>(1));
          // Folding brings "Gift wrap" and " GIFT WRAP " together in one row, and the prefix marks
          // the key as text, not a product id.
          key = "text:" + data::foldName(textName);
        }
        ProductProfit& row = rows[key];
        // An empty key means the lookup has just created the row, so its product details are
        // filled in once.
        if (row.key.empty()) {
          row.key = key;
          if (productId) takeProduct(row, r, 8);
          else row.name = textName;
        }
        LineKey lineKey{r.get<std::string>(14), r.get<std::int64_t>(15), r.get<std::int64_t>(16),
                        r.get<std::string>(17), r.get<std::int64_t>(18)};
        auto first = firstLine.find(key);
        // Tuples compare field by field, so the smallest key is the earliest line in whatever
        // order the rows arrive. If that line has no unit, the unit already held stays.
        if (first == firstLine.end() || lineKey < first->second) {
          const auto unit = r.get<std::optional<std::string>>(2);
          if (unit && !unit->empty()) row.unit = *unit;
          if (!productId) row.name = textName;  // a text line is named by its first sale
          firstLine[key] = std::move(lineKey);
        }
        row.hasSales = true;
        row.qty += sign * r.get<std::int64_t>(3);
        row.sale += sign * r.get<std::int64_t>(4);
        // The service cost goes into cost as well, so serviceCost is a part of it and profit()
        // does not subtract it a second time. It is rounded line by line, as in salesFigures.
        if (productId && r.get<std::int64_t>(5) != 0) {
          row.service = true;
          const Money cost = lineServiceCost(r.get<std::int64_t>(6), r.get<std::int64_t>(3), sign);
          row.serviceCost += cost;
          row.cost += cost;
        }
      });
  std::map<std::string, PartnerStep> steps;
  if (partnerStock) {
    for (const PartnerSalePart& part : partnerSaleParts(ctx, low, high)) {
      auto found = rows.find(part.productId);
      if (found == rows.end()) continue;  // a partner sale is always a line of its product
      // Parts are signed, so this works for returns too: a returned part of -1000 adds 1000 and
      // cancels what the return line took off.
      found->second.qty -= part.qty;
      found->second.sale -= part.sale;
      found->second.partnerTouched = true;
    }
    // Without partner stock the map stays empty, and the lookups in the ledger loop find nothing.
    steps = partnerSteps(ctx, low, high);
  }
  // Cost from the ledger. The cost quantity counts from the product's first costed movement
  // of the range: units that left before any cost was known would understate the unit cost.
  struct Costing {
    Money cogs = 0;
    Quantity costQty = 0;
    bool costed = false;
    bool partnerTouched = false;
  };
  std::map<std::string, Costing> costing;
  std::map<std::string, Row> productOf;
  // The order by date within each product is what lets the loop find the first costed movement as
  // it goes. The kinds chosen here are those for which partnerSteps fills cogs, so the partners'
  // part can be taken off each row.
  for (const Row& r : ctx.db().all(
           std::string("SELECT c.product_id, c.movement_id, c.kind, c.qty, c.cogs, ") + kProductColumns +
               " FROM stock_cost c JOIN product p ON p.id = c.product_id LEFT JOIN product pp ON "
               "pp.id = p.parent_product_id LEFT JOIN product_category pc ON pc.id = p.category_id "
               "WHERE c.org_id = ?1 AND c.occurred_on BETWEEN ?2 AND ?3 AND (c.kind IN ('sale', "
               "'sale_return') OR (c.kind IN ('adjustment', 'stock_take') AND c.qty < 0)) "
               "ORDER BY c.product_id, c.occurred_on, c.created_at, c.movement_id",
           ctx.orgId(), low, high)) {
    const std::string productId = r.get<std::string>(0);
    Money cogs = r.get<std::int64_t>(4);
    Quantity qty = r.get<std::int64_t>(3);
    Costing& c = costing[productId];
    if (auto step = steps.find(r.get<std::string>(1)); step != steps.end()) {
      // Leaves the shop's own part: a ledger cogs of 500 for -5000, less the partners' 300 for
      // -3000, is 200 for -2000.
      cogs -= step->second.cogs;
      qty -= step->second.qty;
      c.partnerTouched = true;
    }
    // Tested after the partners' part is off, so a movement of partner goods alone does not start
    // the count. Once set it holds, also for later movements at no cost. Two units out at 0 and
    // then three out at 300 in all give a cost quantity of 3000, not 5000.
    if (cogs != 0) c.costed = true;
    c.cogs += cogs;
    if (c.costed) c.costQty -= qty;
    // Keeps one ledger row per product for its name, unit and category, in case the product has no
    // sale line in the range.
    if (!productOf.count(productId)) productOf.emplace(productId, r);
  }
  for (const auto& [productId, c] : costing) {
    auto found = rows.find(productId);
    if (found == rows.end()) {
      if (!c.costed) continue;  // neither sold nor costed in the range
      ProductProfit row;
      row.key = productId;
      // The product columns start at 5 here, after the five ledger columns.
      takeProduct(row, productOf.at(productId), 5);
      found = rows.emplace(productId, std::move(row)).first;
    }
    found->second.cost += c.cogs;
    found->second.costQty += c.costQty;
    found->second.partnerTouched = found->second.partnerTouched || c.partnerTouched;
  }
  std::vector<ProductProfit> out;
  for (auto& [key, row] : rows) {
    // A product sold from partner stock alone leaves nothing for the shop and is dropped. A row no
    // partner touched stays even at zero, such as a sale fully returned in the range.
    if (row.partnerTouched && row.qty == 0 && row.sale == 0 && row.cost == 0 && row.costQty == 0)
      continue;
    out.push_back(std::move(row));
  }
  // The map runs in key order, that is by id or folded text, so the rows still need sorting by the
  // name shown.
  sortByName(out, [](const ProductProfit& p) -> const std::string& { return p.name; },
             [](const ProductProfit& p) -> const std::string& { return p.key; });
  return out;
}

}  // namespace vorn::areas::money_reports
