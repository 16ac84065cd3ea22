// moneyWiseProfit: profit by product (5017), by invoice (5018), by customer (5019) and by
// product category (5032), with margins, markups and the low-margin mark.
#include <algorithm>
#include <set>

#include "areas/money_reports/operations.generated.hpp"
#include "areas/money_reports/profit_figures.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::money_reports {

using data::Money;
using data::Row;

namespace {

// Builds four profit reports over a date range, picked by the request's kind. The product and
// category reports start from productProfitRows and regroup its rows, while the invoice and
// customer reports share invoiceProfits for the figures and invoiceWiseDoc for the layout. All but
// the category report end with wiseSummary, which takes the table's own totals so that the summary
// lines agree with the total row. Margins, markups and the low limit are all in basis points,
// where 1000 is 10 percent.
constexpr std::int64_t kDefaultLowBp = 1000;

// The low-margin limit in basis points: `extra.lowPercent` as one to nine digits (above 100
// counts as 100), 10 percent when absent; "report.number" for anything else.
std::int64_t lowLimitBp(const MoneyQuery& query) {
  // Only a missing entry falls back to the default. An entry that is present but empty is refused
  // below.
  if (!query.extra.count("lowPercent")) return kDefaultLowBp;
  const std::string text = extraOf(query, "lowPercent");
  // Nine digits always fit std::stoll, so it cannot overflow. A minus sign or a decimal point
  // fails the digit check.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw data::DomainError("report.number", "Enter a percent from 0 to 100. 0 switches the flag off.");
  // "15" gives 1500 and "250" is capped to 10000. "0" gives 0, which marginsOf takes as no low
  // mark at all.
  return std::min<std::int64_t>(std::stoll(text), 100) * 100;
}

// Margin is profit over sale and markup is profit over cost. Either is empty when its divisor is
// not positive, and is then shown as "---".
struct Margins {
  std::optional<std::int64_t> margin;
  std::optional<std::int64_t> markup;
  bool low = false;
};

Margins marginsOf(Money sale, Money cost, std::int64_t lowBp) {
  Margins m;
  // Sale 200 and cost 160 give a margin of 40 * 10000 / 200 = 2000 (20 percent) and a markup of 40
  // * 10000 / 160 = 2500 (25 percent). The guards prevent division by zero and also leave out a
  // negative sale, as when returns exceed sales.
  if (sale > 0) m.margin = data::mulDiv(sale - cost, 10000, sale);
  if (cost > 0) m.markup = data::mulDiv(sale - cost, 10000, cost);
  // The test is strict: a margin equal to the limit is not low. A loss on a positive sale is low
  // whenever the limit is above zero.
  m.low = m.margin && lowBp > 0 && *m.margin < lowBp;
  return m;
}

std::string marginCell(const Margins& m) {
  if (!m.margin) return "---";
  return reports::reportPercent(*m.margin) + (m.low ? " Low" : "");
}

std::string markupCell(const Margins& m) {
  return m.markup ? reports::reportPercent(*m.markup) : std::string("---");
}

// The summary lines of the wise statements, over the table's totals.
void wiseSummary(data::OperationContext& ctx, data::ReportDoc& doc, const ReportRange& range,
                 Money sale, Money cost) {
  const bool partnerStock = hasPartnerStock(ctx);
  SalesFigures sales;
  // Without partner stock this is skipped, the partner fields of the summary stay unset, and the
  // share counts as zero in the gross profit.
  if (partnerStock) sales = salesFigures(ctx, range, true);
  const ExpenseFigures expenses = expenseFigures(ctx, range);
  ProfitSummary s;
  s.sale = sale;
  s.costOfGoods = cost;
  if (partnerStock) {
    s.partnerShareToShop = sales.partnerShare;
    s.partnerSales = sales.partnerSales;
  }
  // For example, sale 1000, partner share 50 and cost 700 give a gross profit of 350. Expenses of
  // 100 and write-offs of 20 then leave a net profit of 230.
  s.grossProfit = sale + s.partnerShareToShop.value_or(0) - cost;
  s.expenses = expenses.expenses();
  s.writeOffs = expenses.writeOffs;
  s.expenseWithWriteOffs = s.expenses + s.writeOffs;
  s.netProfit = s.grossProfit - s.expenses - s.writeOffs;
  // The column count is passed along, so the caller must have set doc.columns before calling
  // wiseSummary.
  appendSummaryLines(doc, s, doc.columns.size());
}

// Folds variants into one row per parent product. A variant is filed under its parent's id and any
// other row under its own key, so a parent's own row joins its variants when its key is that id,
// whichever comes first.
std::vector<ProductProfit> groupedVariants(std::vector<ProductProfit> rows) {
  std::map<std::string, ProductProfit> merged;
  std::vector<std::string> order;
  for (ProductProfit& row : rows) {
    const std::string key = row.parentId ? *row.parentId : row.key;
    auto found = merged.find(key);
    if (found == merged.end()) {
      // The first row met seeds the merged one. If it is a variant it takes on the parent's
      // identity, but it keeps its own category until the parent's own row, if there is one,
      // replaces it.
      ProductProfit head = row;
      if (row.parentId) {
        head.key = *row.parentId;
        head.productId = row.parentId;
        head.name = row.parentName;
        head.parentId.reset();
      }
      merged.emplace(key, std::move(head));
      continue;
    }
    ProductProfit& into = found->second;
    if (!row.parentId) {  // the parent's own row names the merged one
      into.name = row.name;
      into.categoryId = row.categoryId;
      into.categoryName = row.categoryName;
    }
    into.qty += row.qty;
    into.sale += row.sale;
    into.cost += row.cost;
    into.serviceCost += row.serviceCost;
    into.costQty += row.costQty;
    // One service row is enough to mark the whole merged row as a service.
    into.service = into.service || row.service;
  }
  std::vector<ProductProfit> out;
  for (auto& [key, row] : merged) out.push_back(std::move(row));
  // The map is ordered by key, so the merged rows have to be sorted by name again.
  std::sort(out.begin(), out.end(), [](const ProductProfit& a, const ProductProfit& b) {
    return nameBefore(a.name, a.key, b.name, b.key);
  });
  return out;
}

}  // namespace

data::ReportDoc plProductReport(data::OperationContext& ctx, const MoneyQuery& query) {
  // Read before any query, so a malformed percent is refused even when the margin columns are
  // switched off.
  const std::int64_t lowBp = lowLimitBp(query);
  const bool margins = extraOf(query, "margin") == "1";
  std::vector<ProductProfit> rows = productProfitRows(ctx, query.range);
  if (extraOf(query, "grouped") == "1") rows = groupedVariants(std::move(rows));
  data::ReportDoc doc = newDoc("Productwise Profit/Loss", query.range, false);
  doc.columns = {column("product", "Product"), column("sale", reports::reportLabel("sale"), "right"),
                 column("cost", reports::reportLabel("costOfGoods"), "right")};
  // Margin and markup sit between cost and profit. The headings, the row cells and the blanks in
  // the total row each repeat this condition and must change together.
  if (margins) {
    doc.columns.push_back(column("margin", "Margin", "right"));
    doc.columns.push_back(column("markup", "Markup", "right"));
  }
  doc.columns.push_back(column("profit", reports::reportLabel("netProfitLoss"), "right"));
  Money sale = 0;
  Money cost = 0;
  for (const ProductProfit& p : rows) {
    std::vector<std::string> cells = {p.service ? p.name + " (Service)" : p.name, moneyCell(p.sale),
                                      moneyCell(p.cost)};
    if (margins) {
      const Margins m = marginsOf(p.sale, p.cost, lowBp);
      cells.push_back(marginCell(m));
      cells.push_back(markupCell(m));
    }
    cells.push_back(moneyCell(p.profit()));
    data::ReportRow row = reportRow("row", std::move(cells));
    // Rows without a product id get no drill target.
    if (p.productId) row.extra = {{"drill", {{"side", "sales"}, {"productId", *p.productId}}}};
    doc.rows.push_back(std::move(row));
    sale += p.sale;
    cost += p.cost;
  }
  std::vector<std::string> total = {"Total", moneyCell(sale, true), moneyCell(cost, true)};
  if (margins) total.insert(total.end(), {"", ""});
  total.push_back(moneyCell(sale - cost, true));
  doc.rows.push_back(reportRow("total", std::move(total)));
  wiseSummary(ctx, doc, query.range, sale, cost);
  return doc;
}

// Regroups the product rows by category, always with margins. Unlike the other three reports it
// adds no summary lines, so expenses and write-offs do not appear.
data::ReportDoc plCategoryReport(data::OperationContext& ctx, const MoneyQuery& query) {
  const std::int64_t lowBp = lowLimitBp(query);
  struct Group {
    std::string key;
    std::string name;
    std::int64_t count = 0;
    Money sale = 0;
    Money cost = 0;
  };
  std::map<std::string, Group> groups;
  for (const ProductProfit& p : productProfitRows(ctx, query.range)) {
    // Rows without a product or without a category share one key and end up in a single
    // "Uncategorised" line.
    const std::string key = p.productId && p.categoryId ? *p.categoryId : std::string();
    Group& g = groups[key];
    g.key = key;
    g.name = key.empty() ? "Uncategorised" : p.categoryName;
    g.count += 1;
    g.sale += p.sale;
    g.cost += p.cost;
  }
  std::vector<Group> ordered;
  for (auto& [key, g] : groups) ordered.push_back(std::move(g));
  std::sort(ordered.begin(), ordered.end(), [](const Group& a, const Group& b) {
    // The highest profit comes first; names only decide between equal profits.
    if (a.sale - a.cost != b.sale - b.cost) return a.sale - a.cost > b.sale - b.cost;
    return nameBefore(a.name, a.key, b.name, b.key);
  });
  data::ReportDoc doc = newDoc("Profit by Category", query.range, false);
  doc.columns = {column("category", "Category"), column("sale", reports::reportLabel("sale"), "right"),
                 column("cost", reports::reportLabel("costOfGoods"), "right"),
                 column("margin", "Margin", "right"), column("markup", "Markup", "right"),
                 column("profit", reports::reportLabel("netProfitLoss"), "right")};
  Money sale = 0;
  Money cost = 0;
  for (const Group& g : ordered) {
    const Margins m = marginsOf(g.sale, g.cost, lowBp);
    doc.rows.push_back(reportRow("row", {g.name, moneyCell(g.sale), moneyCell(g.cost), marginCell(m),
                                         markupCell(m), moneyCell(g.sale - g.cost)}));
    sale += g.sale;
    cost += g.cost;
  }
  // The total margin is worked out from the sums, not averaged over the rows. Sales of 100 and 300
  // with costs of 50 and 270 have margins of 50 and 10 percent, but the total is 80 / 400 = 20
  // percent.
  const Margins m = marginsOf(sale, cost, lowBp);
  doc.rows.push_back(reportRow("total", {"Total", moneyCell(sale, true), moneyCell(cost, true),
                                         marginCell(m), markupCell(m), moneyCell(sale - cost, true)}));
  return doc;
}

namespace {

// One row of the invoice report, or of the customer report, where id holds the party's id and
// number and date stay empty. partnerTouched records that a partner's part was taken out of the
// sale or the cost.
struct InvoiceProfit {
  std::string id;
  std::string number;
  std::string date;
  std::string partyId;
  std::string partyName;
  Money sale = 0;
  Money cost = 0;
  bool partnerTouched = false;
};

// manualOut is cost that belongs to no row. A caller must add it to its totals itself, or the
// costs will come out short.
struct InvoiceProfits {
  std::vector<InvoiceProfit> rows;
  Money manualOut = 0;
};

// Works in passes over one set of rows. The documents come first because they fill rowOf, through
// which partner parts, stock costs and service costs then find their row.
InvoiceProfits invoiceProfits(data::OperationContext& ctx, const ReportRange& range) {
  freshCosts(ctx);
  const std::string low = lowBound(range);
  const std::string high = highBound(range);
  std::map<std::string, InvoiceProfit> rows;
  std::map<std::string, std::string> rowOf;  // document id -> its row's id
  for (const Row& r : ctx.db().all(
           "SELECT d.id, coalesce(d.number, ''), d.issue_date, d.party_id, pa.name, d.type, "
           "d.taxable_total, s.id, coalesce(s.number, ''), s.issue_date, s.party_id, spa.name "
           "FROM document d JOIN party pa ON pa.id = d.party_id "
           "LEFT JOIN document s ON s.id = d.source_document_id AND s.type = 'invoice' "
           "LEFT JOIN party spa ON spa.id = s.party_id "
           "WHERE d.org_id = ?1 AND d.type IN ('invoice', 'sales_return') AND d.issue_date BETWEEN "
           "?2 AND ?3 AND d.status = 'issued' AND d.deleted_at IS NULL",
           ctx.orgId(), low, high)) {
    const bool isReturn = r.get<std::string>(5) == "sales_return";
    // A return counts toward the invoice it returns, wherever that invoice is dated.
    const bool toSource = isReturn && !r.isNull(7);
    // Columns 0 to 4 and 7 to 11 hold the same five fields, for the document itself and for its
    // source invoice, so an offset picks between them. A return without a source invoice stands as
    // a row of its own.
    const int at = toSource ? 7 : 0;
    const std::string id = r.get<std::string>(at);
    InvoiceProfit& row = rows[id];
    // An empty id means the row was just created. Later documents of the same invoice only add to
    // the sale.
    if (row.id.empty()) {
      row.id = id;
      row.number = r.get<std::string>(at + 1);
      row.date = r.get<std::string>(at + 2);
      row.partyId = r.get<std::string>(at + 3);
      row.partyName = r.get<std::string>(at + 4);
    }
    // An invoice of 1000 with a return of 200 in range shows 800. If the invoice is dated outside
    // the range, its row shows only -200, still under the invoice's number and date.
    row.sale += (isReturn ? -1 : 1) * r.get<std::int64_t>(6);
    rowOf[r.get<std::string>(0)] = id;
  }
  InvoiceProfits out;
  const bool partnerStock = hasPartnerStock(ctx);
  std::map<std::string, PartnerStep> steps;
  if (partnerStock) {
    for (const PartnerSalePart& part : partnerSaleParts(ctx, low, high)) {
      auto found = rowOf.find(part.documentId);
      if (found == rowOf.end()) continue;
      InvoiceProfit& row = rows[found->second];
      // The partner's part leaves the row's sale here; wiseSummary brings in the partner share as
      // a separate figure.
      row.sale -= part.sale;
      row.partnerTouched = true;
    }
    steps = partnerSteps(ctx, low, high);
  }
  // Costs: a sale or return movement of one of the range's documents goes to its invoice;
  // every other costed movement (stock lost, sales of documents outside) is "Manual Out".
  for (const Row& r : ctx.db().all(
           "SELECT movement_id, kind, document_id, cogs FROM stock_cost WHERE org_id = ?1 AND "
           "occurred_on BETWEEN ?2 AND ?3 AND cogs != 0",
           ctx.orgId(), low, high)) {
    Money cogs = r.get<std::int64_t>(3);
    bool touched = false;
    // Only the rest stays as the shop's cost: a movement of 300 with a partner step of 120 counts
    // 180. Without partner stock the map is empty and nothing is taken off.
    if (auto step = steps.find(r.get<std::string>(0)); step != steps.end() && step->second.cogs != 0) {
      cogs -= step->second.cogs;
      touched = true;
    }
    const std::string kind = r.get<std::string>(1);
    const auto documentId = r.get<std::optional<std::string>>(2);
    const auto found = documentId ? rowOf.find(*documentId) : rowOf.end();
    if ((kind == "sale" || kind == "sale_return") && found != rowOf.end()) {
      InvoiceProfit& row = rows[found->second];
      row.cost += cogs;
      row.partnerTouched = row.partnerTouched || touched;
    } else {
      out.manualOut += cogs;
    }
  }
  for (const Row& r : ctx.db().all(
           "SELECT d.id, d.type, l.qty, l.service_cost FROM document d JOIN document_line l ON "
           "l.document_id = d.id AND l.service = 1 WHERE d.org_id = ?1 AND d.type IN ('invoice', "
           "'sales_return') AND d.issue_date BETWEEN ?2 AND ?3 AND d.status = 'issued' AND "
           "d.deleted_at IS NULL AND l.service_cost != 0",
           ctx.orgId(), low, high)) {
    // This query repeats the document filters of the first one, so each id is already in rowOf. If
    // one set of filters changes without the other, at() can throw.
    InvoiceProfit& row = rows[rowOf.at(r.get<std::string>(0))];
    row.cost += lineServiceCost(r.get<std::int64_t>(3), r.get<std::int64_t>(2),
                                r.get<std::string>(1) == "invoice" ? 1 : -1);
  }
  for (auto& [id, row] : rows) {
    // Drops rows that hold nothing once the partner's part is gone. An invoice that is zero
    // without any partner part keeps its row.
    if (row.partnerTouched && row.sale == 0 && row.cost == 0) continue;
    out.rows.push_back(std::move(row));
  }
  return out;
}

data::ReportDoc invoiceWiseDoc(data::OperationContext& ctx, const MoneyQuery& query, bool byCustomer) {
  InvoiceProfits profits = invoiceProfits(ctx, query.range);
  std::vector<InvoiceProfit> rows;
  if (byCustomer) {
    std::map<std::string, InvoiceProfit> parties;
    for (const InvoiceProfit& p : profits.rows) {
      // A return linked to an invoice counts for that invoice's customer, since the row carries
      // the invoice's party.
      InvoiceProfit& into = parties[p.partyId];
      into.id = p.partyId;
      into.partyId = p.partyId;
      into.partyName = p.partyName;
      into.sale += p.sale;
      into.cost += p.cost;
    }
    for (auto& [id, p] : parties) rows.push_back(std::move(p));
    sortByName(rows, [](const InvoiceProfit& p) -> const std::string& { return p.partyName; },
               [](const InvoiceProfit& p) -> const std::string& { return p.id; });
  } else {
    rows = std::move(profits.rows);
    std::sort(rows.begin(), rows.end(), [](const InvoiceProfit& a, const InvoiceProfit& b) {
      // Dates and numbers are compared as text, so on the same day number "10" comes before "9".
      // The id settles what is left and keeps the order stable between runs.
      return std::tie(a.date, a.number, a.id) < std::tie(b.date, b.number, b.id);
    });
  }
  data::ReportDoc doc = newDoc(byCustomer ? "Customerwise Profit/Loss" : "Invoicewise Profit/Loss",
                               query.range, false);
  doc.columns = {column(byCustomer ? "customer" : "invoice", byCustomer ? "Customer Name" : "Invoice number"),
                 column("sale", reports::reportLabel("sale"), "right"),
                 column("cost", reports::reportLabel("costOfGoods"), "right"),
                 column("profit", reports::reportLabel("netProfitLoss"), "right")};
  Money sale = 0;
  // The total starts from the cost outside all rows: rows costing 700 and a manual out of 50 give
  // 750, which is also what the summary receives.
  Money cost = profits.manualOut;
  for (const InvoiceProfit& p : rows) {
    data::ReportRow row = reportRow("row", {byCustomer ? p.partyName : p.number, moneyCell(p.sale),
                                            moneyCell(p.cost), moneyCell(p.sale - p.cost)});
    // A customer row leads to that party's sales, while an invoice row refers to its document,
    // which is the return itself when no invoice is linked.
    if (byCustomer) row.extra = {{"drill", {{"side", "sales"}, {"partyId", p.partyId}}}};
    else row.extra = {{"ref", p.id}};
    doc.rows.push_back(std::move(row));
    sale += p.sale;
    cost += p.cost;
  }
  if (profits.manualOut != 0) {
    // No sale stands against this cost, so its profit is the cost negated. The line is left out
    // when the costs cancel to zero.
    doc.rows.push_back(reportRow("manual", {"Manual Out", moneyCell(0, true), moneyCell(profits.manualOut, true),
                                            moneyCell(-profits.manualOut, true)}));
  }
  doc.rows.push_back(reportRow("total", {"Total", moneyCell(sale, true), moneyCell(cost, true),
                                         moneyCell(sale - cost, true)}));
  wiseSummary(ctx, doc, query.range, sale, cost);
  return doc;
}

}  // namespace

data::ReportDoc plInvoiceReport(data::OperationContext& ctx, const MoneyQuery& query) {
  return invoiceWiseDoc(ctx, query, false);
}

data::ReportDoc plCustomerReport(data::OperationContext& ctx, const MoneyQuery& query) {
  return invoiceWiseDoc(ctx, query, true);
}

nlohmann::json moneyWiseProfit(Ctx& ctx, const MoneyWiseProfitArgs& args) {
  const MoneyQuery query = queryOf(args);
  const std::string kind = extraOf(query, "kind");
  if (kind == "invoice") return reportDocJson(plInvoiceReport(ctx, query));
  if (kind == "customer") return reportDocJson(plCustomerReport(ctx, query));
  if (kind == "category") return reportDocJson(plCategoryReport(ctx, query));
  // Any other kind, including a missing one, gives the product report rather than an error.
  return reportDocJson(plProductReport(ctx, query));
}

}  // namespace vorn::areas::money_reports
