// moneyPartnerSales: the sales of partner-owned stock by partner, or by partner and product
// (5043). They are the partners' sales, not the shop's.
#include "areas/money_reports/operations.generated.hpp"
#include "areas/money_reports/report_rows.hpp"
#include "areas/partner_stock/services.hpp"

namespace vorn::areas::money_reports {

using data::Money;

// Walks the rows in runs of one partner, writes a row with the sums of each run, and adds those
// sums to the total. By product, the run's own rows follow as children; otherwise the partner row
// stands alone. The rows of a partner must be adjacent, or that partner would appear more than
// once.
data::ReportDoc partnerSalesReport(data::OperationContext& ctx, const MoneyQuery& query) {
  // Anything other than "product" gives the table by partner alone.
  const bool byProduct = extraOf(query, "by") == "product";
  const std::vector<partner_stock::PartnerSalesRow> rows =
      partner_stock::partnerSalesRows(ctx, lowBound(query.range), highBound(query.range), byProduct);
  data::ReportDoc doc = newDoc("Partner Sales", query.range, false);
  doc.footer = {"Sales of the stock your partners own. They are not the shop's sales; the shop's share is "
                "in its Profit & Loss."};
  doc.columns = {column("partner", "Partner"), column("qty", "Qty Sold", "right"),
                 column("sales", curLabel("Sales ({cur})"), "right"),
                 column("due", curLabel("To Pay Partner ({cur})"), "right"),
                 column("share", curLabel("Shop's Share ({cur})"), "right")};
  // The order of these cells must follow the columns above.
  const auto cells = [](std::string first, std::string qty, Money sales, Money due, Money share, bool cur) {
    return std::vector<std::string>{std::move(first), std::move(qty), moneyCell(sales, cur), moneyCell(due, cur),
                                    moneyCell(share, cur)};
  };
  partner_stock::PartnerSalesRow total;
  // The loop has no step of its own: i jumps to the end of each run. The inner loop takes at least
  // rows[i], so i moves on each time. With partners A, A, B, i goes 0, 2, 3.
  for (std::size_t i = 0; i < rows.size();) {
    // One partner's rows follow one another.
    std::size_t end = i;
    // A row type serves as accumulator, so its numeric fields must start at zero.
    partner_stock::PartnerSalesRow sum;
    while (end < rows.size() && rows[end].partnerId == rows[i].partnerId) {
      sum.qty += rows[end].qty;
      sum.sales += rows[end].sales;
      sum.due += rows[end].due;
      sum.shopShare += rows[end].shopShare;
      ++end;
    }
    // The summed quantity carries no unit, since a partner's products can be measured in different
    // ones; the child rows do show theirs.
    doc.rows.push_back(reportRow(byProduct ? "group" : "row",
                                 cells(rows[i].partnerName, reports::reportQty(sum.qty), sum.sales, sum.due,
                                       sum.shopShare, false)));
    if (byProduct) {
      for (std::size_t j = i; j < end; ++j) {
        const auto& r = rows[j];
        doc.rows.push_back(reportRow("child", cells(r.productName, reports::reportQty(r.qty, r.unit), r.sales,
                                                    r.due, r.shopShare, false)));
      }
    }
    total.qty += sum.qty;
    total.sales += sum.sales;
    total.due += sum.due;
    total.shopShare += sum.shopShare;
    i = end;
  }
  // An empty result gets no total row, only the headings and footer.
  if (!rows.empty())
    doc.rows.push_back(reportRow("total", cells("Total", reports::reportQty(total.qty), total.sales, total.due,
                                                total.shopShare, true)));
  return doc;
}

nlohmann::json moneyPartnerSales(Ctx& ctx, const MoneyPartnerSalesArgs& args) {
  return reportDocJson(partnerSalesReport(ctx, queryOf(args)));
}

}  // namespace vorn::areas::money_reports
