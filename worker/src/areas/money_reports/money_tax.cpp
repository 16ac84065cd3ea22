// moneyTax: the sales and purchase taxes of a range by period and tax (5020).
#include <algorithm>

#include "areas/money_reports/operations.generated.hpp"
#include "areas/money_reports/report_rows.hpp"
#include "data/collation.hpp"

namespace vorn::areas::money_reports {

using data::Money;
using data::Row;

// Adds up the tax lines of issued, undeleted documents by period and tax, then lays them out with
// one column per tax under Sales and Purchase. taxFigures does the reading and summing, notes the
// name, rate and withholding flag of each tax it meets, and hands plain figures on. taxReport
// first decides which taxes earn a column, and its rows then walk the same sorted lists, so that
// cells stay under their headings. moneyTax joins the two ends: request arguments in, finished
// document out as JSON.
TaxFigures taxFigures(data::OperationContext& ctx, const ReportRange& range, Unit unit) {
  TaxFigures out;
  std::map<std::string, TaxPeriod> periods;
  for (const Row& r : ctx.db().all(
           "SELECT d.issue_date, d.type, lt.tax_id, t.name, t.rate_bp, t.withholding, sum(lt.amount) "
           "FROM document d JOIN document_line l ON l.document_id = d.id "
           "JOIN document_line_tax lt ON lt.line_id = l.id JOIN tax t ON t.id = lt.tax_id "
           "WHERE d.org_id = ?1 AND d.type IN ('invoice', 'sales_return', 'purchase', "
           "'purchase_return') AND d.issue_date BETWEEN ?2 AND ?3 AND d.status = 'issued' AND "
           "d.deleted_at IS NULL GROUP BY d.issue_date, d.type, lt.tax_id",
           ctx.orgId(), lowBound(range), highBound(range))) {
    const std::string type = r.get<std::string>(1);
    const bool sales = type == "invoice" || type == "sales_return";
    // Returns count against their own side: an invoice tax of 500 and a sales_return tax of 200 in
    // one period leave 300 under sales.
    const int sign = type == "invoice" || type == "purchase" ? 1 : -1;
    const Money amount = sign * r.get<std::int64_t>(6);
    const std::string taxId = r.get<std::string>(2);
    const bool withholding = r.get<std::int64_t>(5) != 0;
    out.taxes[taxId] = {r.get<std::string>(3), r.get<std::int64_t>(4), withholding};
    const std::string key = periodKeyOf(r.get<std::string>(0), unit);
    // The query gives one sum per date, type and tax, so several rows can fall into one period and
    // are added together here.
    TaxPeriod& p = periods[key];
    p.key = key;
    (sales ? p.sales : p.purchase)[taxId] += amount;
    // A withholding tax is withheld, never part of the side's total.
    if (sales) (withholding ? p.outputWithheld : p.output) += amount;
    else (withholding ? p.inputWithheld : p.input) += amount;
  }
  // The map hands the periods over in key order. A period without tax lines has no entry, so it
  // gets no row.
  for (auto& [key, p] : periods) out.periods.push_back(std::move(p));
  return out;
}

data::ReportDoc taxReport(data::OperationContext& ctx, const MoneyQuery& query) {
  const Unit unit = groupingOf(query, {"month", "week", "day"}, Unit::Month);
  const TaxFigures figures = taxFigures(ctx, query.range, unit);
  data::ReportDoc doc = newDoc("Sale/Purchase Tax Report", query.range, true);
  doc.columns = {column("period", periodHeading(unit))};
  // The taxes of each side that have an amount in some period, by name.
  std::vector<std::string> sides[2];
  for (const auto& [taxId, tax] : figures.taxes) {
    for (int side = 0; side < 2; ++side) {
      // A tax needs a nonzero amount in at least one period. Sales and returns that cancel within
      // every period give no column, but +100 in one month and -100 in the next keep it.
      const bool used = std::any_of(figures.periods.begin(), figures.periods.end(), [&](const TaxPeriod& p) {
        const auto& amounts = side == 0 ? p.sales : p.purchase;
        const auto found = amounts.find(taxId);
        return found != amounts.end() && found->second != 0;
      });
      if (used) sides[side].push_back(taxId);
    }
  }
  for (int side = 0; side < 2; ++side) {
    std::sort(sides[side].begin(), sides[side].end(), [&](const std::string& a, const std::string& b) {
      return nameBefore(figures.taxes.at(a).name, a, figures.taxes.at(b).name, b);
    });
    const std::string group = side == 0 ? "Sales" : "Purchase";
    // A side without taxes still gets one unlabelled column under its group. The row loop adds a
    // matching blank cell; change both together or the cells after it shift.
    if (sides[side].empty()) doc.columns.push_back(column(side == 0 ? "sales" : "purchase", "", "right", group));
    for (const std::string& taxId : sides[side])
      doc.columns.push_back(column((side == 0 ? "s:" : "p:") + taxId, figures.taxes.at(taxId).name, "right", group));
  }
  for (const TaxPeriod& p : figures.periods) {
    std::vector<std::string> cells = {periodLabelOf(p.key, unit)};
    for (int side = 0; side < 2; ++side) {
      const auto& amounts = side == 0 ? p.sales : p.purchase;
      if (sides[side].empty()) cells.emplace_back();
      for (const std::string& taxId : sides[side]) {
        const auto found = amounts.find(taxId);
        // A tax with a column may be missing from this period, and then counts as zero.
        cells.push_back(moneyCell(found == amounts.end() ? 0 : found->second));
      }
    }
    doc.rows.push_back(reportRow("row", std::move(cells)));
  }
  return doc;
}

nlohmann::json moneyTax(Ctx& ctx, const MoneyTaxArgs& args) {
  return reportDocJson(taxReport(ctx, queryOf(args)));
}

}  // namespace vorn::areas::money_reports
