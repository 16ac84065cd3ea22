// moneyTaxSummary: output and input tax by month or quarter, or by tax and rate (5035).
#include <algorithm>

#include "areas/money_reports/operations.generated.hpp"
#include "areas/money_reports/report_rows.hpp"

namespace vorn::areas::money_reports {

using data::Money;

// Reduces the figures of taxFigures to a summary in one of two layouts: a row per period, or a row
// per tax when the view is "rate". Both layouts close with a total row taken from the same sums
// over the periods, in which withheld amounts are kept out of output and input. The period layout
// returns early, so everything after it belongs to the rate view.
data::ReportDoc taxSummaryReport(data::OperationContext& ctx, const MoneyQuery& query) {
  const Unit unit = groupingOf(query, {"month", "quarter"}, Unit::Month);
  const bool byRate = extraOf(query, "view") == "rate";
  const TaxFigures figures = taxFigures(ctx, query.range, unit);
  data::ReportDoc doc = newDoc("Tax Summary", query.range, !byRate);
  doc.footer = {"This is a summary of the tax recorded in this app. It is not a tax return. Check the "
                "figures with your accountant before you file."};
  Money output = 0, input = 0, outputWithheld = 0, inputWithheld = 0;
  for (const TaxPeriod& p : figures.periods) {
    output += p.output;
    input += p.input;
    outputWithheld += p.outputWithheld;
    inputWithheld += p.inputWithheld;
  }
  // Net is output less input and may be negative: output 900 and input 1200 give -300. The two
  // withheld columns stand beside it and do not change it.
  if (!byRate) {
    doc.columns = {column("period", periodHeading(unit)),
                   column("output", curLabel("Output Tax ({cur})"), "right"),
                   column("input", curLabel("Input Tax ({cur})"), "right"),
                   column("net", curLabel("Net Payable ({cur})"), "right"),
                   column("outputWithheld", curLabel("Withheld on Sales ({cur})"), "right"),
                   column("inputWithheld", curLabel("Withheld on Purchases ({cur})"), "right")};
    for (const TaxPeriod& p : figures.periods) {
      doc.rows.push_back(reportRow("row", {periodLabelOf(p.key, unit), moneyCell(p.output), moneyCell(p.input),
                                           moneyCell(p.output - p.input), moneyCell(p.outputWithheld),
                                           moneyCell(p.inputWithheld)}));
    }
    doc.rows.push_back(reportRow("total", {"Total", moneyCell(output, true), moneyCell(input, true),
                                           moneyCell(output - input, true), moneyCell(outputWithheld, true),
                                           moneyCell(inputWithheld, true)}));
    return doc;
  }
  doc.columns = {column("tax", "Tax"), column("rate", "Rate", "right"),
                 column("output", curLabel("Output Tax ({cur})"), "right"),
                 column("input", curLabel("Input Tax ({cur})"), "right"),
                 column("net", curLabel("Net Payable ({cur})"), "right")};
  std::vector<std::string> taxIds;
  // The map is ordered by tax id, so the ids are copied out and sorted by name. Each tax met in
  // the range gets a row, even one whose amounts cancel to zero.
  for (const auto& [taxId, tax] : figures.taxes) taxIds.push_back(taxId);
  std::sort(taxIds.begin(), taxIds.end(), [&](const std::string& a, const std::string& b) {
    return nameBefore(figures.taxes.at(a).name, a, figures.taxes.at(b).name, b);
  });
  for (const std::string& taxId : taxIds) {
    const TaxInfo& tax = figures.taxes.at(taxId);
    Money out = 0, in = 0;
    // The periods only serve as buckets here: adding them all up gives the same sum whether they
    // are months or quarters. A tax used on one side alone keeps zero on the other.
    for (const TaxPeriod& p : figures.periods) {
      if (auto f = p.sales.find(taxId); f != p.sales.end()) out += f->second;
      if (auto f = p.purchase.find(taxId); f != p.purchase.end()) in += f->second;
    }
    // A withholding tax shows its amounts but no net. Its row is also absent from the total, so
    // the column need not add up: an ordinary tax of 1000 and a withholding tax of 50 give a total
    // of 1000.
    doc.rows.push_back(reportRow("row", {tax.withholding ? tax.name + " (withholding)" : tax.name,
                                         reports::reportPercent(tax.rateBp), moneyCell(out), moneyCell(in),
                                         tax.withholding ? std::string("---") : moneyCell(out - in)}));
  }
  // The totals are the payable figures: withholding taxes are withheld, never payable.
  doc.rows.push_back(reportRow("total", {"Total", "", moneyCell(output, true), moneyCell(input, true),
                                         moneyCell(output - input, true)}));
  return doc;
}

nlohmann::json moneyTaxSummary(Ctx& ctx, const MoneyTaxSummaryArgs& args) {
  return reportDocJson(taxSummaryReport(ctx, queryOf(args)));
}

}  // namespace vorn::areas::money_reports
