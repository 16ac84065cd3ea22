// The detailed sales and purchase reports (5008, 5021): every line of each document of the
// range (a product filter chooses the documents, and all their lines are shown), with the
// overall discount, shipping and round-off of a document as rows of their own.
#include "areas/reports/services.hpp"
#include "areas/sales_reports/sales_report_parts.hpp"

namespace vorn::areas::sales_reports {

namespace {

// Flattens documents and their lines into rows, then decides the columns, then writes the cells.
// The first pass walks the documents and their lines side by side and adds the documents' own rows
// after their lines. The second looks through the finished rows for a discount or a tax, since
// those columns appear only when some row needs them. The last pass writes the cells under the
// same two conditions as the headings, so both must change together. A row keeps its document's
// index, not a copy, and takes date, number and party from there.
struct DetailRow {
  std::size_t document;
  std::string product, code, qty, rate;
  data::Money discount = 0, taxable = 0, tax = 0, after = 0;
  bool special = false;  // a document's own row: no code, quantity or rate, its name bold
};

}  // namespace

data::ReportDoc detailedReport(data::OperationContext& ctx, Side side, const ReportCall& call) {
  const bool sales = side == Side::Sales;
  const std::vector<ReportDocument> documents = reportDocuments(ctx, side, call);
  // The last argument asks for whole documents: the product filters chose the documents and are
  // not applied to their lines again.
  const std::vector<ReportLine> lines = reportLines(ctx, documents, call, true);
  std::vector<DetailRow> rows;
  // One cursor runs over the lines of all documents and never goes back. It relies on reportLines
  // returning them in the order of the documents; a line out of place would stop it, and that line
  // and those after it could be lost.
  std::size_t next = 0;
  for (std::size_t at = 0; at < documents.size(); ++at) {
    const ReportDocument& d = documents[at];
    const bool overall = d.discountTotal > 0;
    data::Money lineTax = 0;
    for (; next < lines.size() && lines[next].document == at; ++next) {
      const ReportLine& l = lines[next];
      DetailRow row{at, l.productId.empty() ? l.description : l.productName,
                    l.productCode.empty() ? "-" : l.productCode, reports::reportQty(l.qty, l.unit),
                    reports::reportMoney(l.rate)};
      // With an overall discount a line shows what it was before it: the discount and the
      // tax are the document's own row.
      if (overall) {
        // A line with discount 10 and taxable 90 shows 100 here, its value before the discount.
        row.taxable = l.discount + l.taxable;
        row.after = l.amount;
      } else {
        row.discount = l.discount;
        row.taxable = l.taxable;
        row.tax = l.tax;
        row.after = l.net;
      }
      lineTax += l.tax;
      rows.push_back(std::move(row));
    }
    if (overall) {
      DetailRow row{at, "Overall Invoice", "-", "-", "-"};
      // Document figures carry no sign, so each is multiplied by d.sign; lineTax is a sum of lines
      // that reportLines has already signed. With exclusive tax 180, discount 100 and no
      // withholding, the row's amount is 80 on an invoice and -80 on a return.
      row.discount = d.sign * d.discountTotal;
      row.tax = lineTax;
      row.after = d.sign * (d.exclusiveTax - d.discountTotal - d.withholding);
      row.special = true;
      rows.push_back(std::move(row));
    }
    if (d.shipping != 0) {
      DetailRow row{at, "Shipping Charges", "-", "-", "-"};
      row.after = d.sign * d.shipping;
      row.special = true;
      rows.push_back(std::move(row));
    }
    if (d.adjustment != 0) {
      DetailRow row{at, "Amount RoundOff", "-", "-", "-"};
      row.after = d.sign * d.adjustment;
      row.special = true;
      rows.push_back(std::move(row));
    }
  }
  bool anyDiscount = false, anyTax = false;
  for (const DetailRow& r : rows) {
    anyDiscount = anyDiscount || r.discount != 0;
    anyTax = anyTax || r.tax != 0;
  }

  data::ReportDoc doc;
  doc.title = report_frame::reportName(call.id);
  doc.subtitle = report_frame::callSubtitle(ctx, call);
  doc.landscape = true;
  doc.columns = {{"date", "Date", "left"},
                 {"number", sales ? "Invoice Number" : "Purchase Number", "left"},
                 {"party", sales ? "Customer" : "Supplier", "left"},
                 {"product", "Product Name", "left"},
                 {"code", "Product Code", "left"},
                 {"qty", "Quantity", "right"},
                 {"rate", "Rate", "right"}};
  if (anyDiscount) doc.columns.push_back({"discount", "Discount", "right"});
  if (anyTax) {
    doc.columns.push_back({"taxable", "Taxable", "right"});
    doc.columns.push_back({"tax", "Tax", "right"});
  }
  doc.columns.push_back({"amount", anyTax ? "Amount After Tax" : "Amount", "right"});
  for (const DetailRow& r : rows) {
    const ReportDocument& d = documents[r.document];
    std::vector<std::string> cells = {reports::reportDate(d.issueDate), d.number, d.partyName, r.product, r.code,
                                      r.qty, r.rate};
    if (anyDiscount) cells.push_back(reports::reportMoney(r.discount));
    if (anyTax) {
      cells.push_back(reports::reportMoney(r.taxable));
      cells.push_back(reports::reportMoney(r.tax));
    }
    cells.push_back(reports::reportMoney(r.after));
    data::ReportRow row{"row", std::move(cells)};
    // Cell 3 is the product name. The optional columns come after it, so the index holds whether
    // or not they are shown.
    if (r.special) row.strong = {3};
    row.extra = {{"ref", d.id}};
    doc.rows.push_back(std::move(row));
  }
  doc.footer = {"Date : " + reports::reportDate(call.today)};
  return doc;
}

}  // namespace vorn::areas::sales_reports
