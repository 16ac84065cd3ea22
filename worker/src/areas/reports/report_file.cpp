/*
 * Turns a report document into the files a user can keep: an HTML page, a workbook or CSV text.
 * One entry point takes a document already in the shared form and answers all three at once; the
 * other converts the page's own document first and answers the one format asked for. Both read the
 * shop's brand at the time of the call and name the file from the title and the clock. The page
 * and the workbook carry the brand, the CSV does not.
 */
#include "areas/reports/operations.generated.hpp"
#include "areas/reports/services.hpp"

namespace vorn::areas::reports {

namespace {

using nlohmann::json;

// Wraps the text as JSON binary, so the CSV is answered as the same kind of value as the workbook.
json textBytes(const std::string& text) {
  return json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace

json reportBundle(data::OperationContext& ctx, const data::ReportDoc& doc) {
  const std::optional<BrandBlock> brand = shopBrand(ctx);
  // Here the CSV stays a text, while reportFile answers it as bytes.
  return {{"html", reportHtml(doc, brand)},
          {"xlsx", json::binary(data::reportWorkbook(doc, brandLines(brand)))},
          {"csv", data::reportCsv(doc)},
          {"fileBase", reportFileBase(doc.title, ctx.now())}};
}

namespace {

// The page's document as the shared writers take it.
data::ReportDoc sheetDoc(const ReportDoc& given) {
  data::ReportDoc doc;
  doc.title = given.title;
  doc.subtitle = given.subtitle;
  doc.landscape = given.landscape;
  // A column without a group or tone gets empty text, since the shared column holds plain strings.
  for (const ReportColumn& c : given.columns)
    doc.columns.push_back({c.key, c.label, c.align, c.group.value_or(""), c.tone.value_or("")});
  for (const ReportRow& r : given.rows) {
    data::ReportRow row;
    row.kind = r.kind;
    row.cells = r.cells;
    // These are positions of cells counted from 0; a row without the list has no strong cells.
    for (std::int64_t at : r.strong.value_or(std::vector<std::int64_t>())) row.strong.push_back(static_cast<std::size_t>(at));
    // Starts as an empty object, and each part is added only when the page sent it, so absent
    // parts leave no null behind.
    row.extra = json::object();
    if (r.ref) row.extra["ref"] = *r.ref;
    if (r.drill) row.extra["drill"] = *r.drill;
    if (r.tone) row.extra["tone"] = *r.tone;
    doc.rows.push_back(std::move(row));
  }
  doc.footer = given.footer;
  return doc;
}

}  // namespace

json reportFile(Ctx& ctx, const ReportFileArgs& args) {
  const data::ReportDoc doc = sheetDoc(args.doc);
  const std::string& format = args.format;
  const std::optional<BrandBlock> brand = shopBrand(ctx);
  if (format == "html") {
    return {{"fileName", reportFileName(doc.title, ctx.now(), "html")},
            {"html", reportHtml(doc, brand)}};
  }
  if (format == "xlsx") {
    return {{"fileName", reportFileName(doc.title, ctx.now(), "xlsx")},
            {"bytes", json::binary(data::reportWorkbook(doc, brandLines(brand)))}};
  }
  // Any format other than the two above lands here and gives a CSV; no format is refused.
  return {{"fileName", reportFileName(doc.title, ctx.now(), "csv")},
          {"bytes", textBytes(data::reportCsv(doc))}};
}

}  // namespace vorn::areas::reports
