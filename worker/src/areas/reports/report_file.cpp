#include "areas/reports/operations.generated.hpp"
#include "areas/reports/services.hpp"

namespace vorn::areas::reports {

namespace {

using nlohmann::json;

json textBytes(const std::string& text) {
  return json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace

json reportBundle(data::OperationContext& ctx, const data::ReportDoc& doc) {
  const std::optional<BrandBlock> brand = shopBrand(ctx);
  return {{"html", reportHtml(doc, brand)},
          {"xlsx", json::binary(data::reportWorkbook(doc, brandLines(brand)))},
          {"csv", data::reportCsv(doc)},
          {"fileBase", reportFileBase(doc.title, ctx.now())}};
}

json reportFile(Ctx& ctx, const Args& args) {
  const json given = args.is_object() ? args : json::object();
  const data::ReportDoc doc = data::reportDocFromJson(given.value("doc", json()));
  const json format = given.value("format", json());
  const std::optional<BrandBlock> brand = shopBrand(ctx);
  if (format == "html") {
    return {{"fileName", reportFileName(doc.title, ctx.now(), "html")},
            {"html", reportHtml(doc, brand)}};
  }
  if (format == "xlsx") {
    return {{"fileName", reportFileName(doc.title, ctx.now(), "xlsx")},
            {"bytes", json::binary(data::reportWorkbook(doc, brandLines(brand)))}};
  }
  return {{"fileName", reportFileName(doc.title, ctx.now(), "csv")},
          {"bytes", textBytes(data::reportCsv(doc))}};
}

}  // namespace vorn::areas::reports
