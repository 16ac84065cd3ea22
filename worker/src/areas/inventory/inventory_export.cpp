// inventoryExport: the status, stock value or year view as one report document, written
// as the HTML page, the XLSX workbook and the CSV file, named from its title.
#include <stdexcept>

#include "areas/inventory/inventory_views.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "areas/reports/services.hpp"
#include "data/dates.hpp"

namespace vorn::areas::inventory {

using nlohmann::json;

namespace {

data::ReportRow reportRow(std::vector<std::string> cells, std::string kind = "row") {
  data::ReportRow out;
  out.kind = std::move(kind);
  out.cells = std::move(cells);
  return out;
}

std::string qtyText(const json& value, const json& unit) {
  return reports::reportQty(value.get<data::Quantity>(),
                            unit.is_string() ? unit.get<std::string>() : "");
}

}  // namespace

json inventoryExport(Ctx& ctx, const InventoryExportArgs& args) {
  const std::string& kind = args.doc;
  const std::string& caption = args.caption;
  data::ReportDoc doc;
  doc.subtitle = caption;
  if (kind == "status") {
    StatusRequest request;
    request.search = args.search;
    request.asOf = args.asOf;
    if (request.asOf && request.asOf->empty()) request.asOf.reset();
    if (request.asOf) data::parseIsoDate(*request.asOf);
    const json view = inventoryStatusView(ctx, request);
    doc.title = "Inventory Status";
    if (doc.subtitle.empty())
      doc.subtitle = "As of " + reports::reportDate(view["asOf"].get<std::string>());
    doc.columns = {{"product", "Product"},
                   {"closing", "Closing Stock", "right"},
                   {"value", "Stock Value", "right"}};
    for (const json& r : view["rows"]) {
      doc.rows.push_back(reportRow({r["name"].get<std::string>(), qtyText(r["onHand"], r["unit"]),
                                    reports::reportMoney(r["value"].get<data::Money>())}));
    }
    doc.footer = {"Total Stock Value: " +
                  reports::reportMoney(view["total"].get<data::Money>(), true)};
  } else if (kind == "products") {
    const json view = stockValueView(ctx, args.search, {});
    doc.title = "Stock Valuation";
    doc.columns = {{"product", "Product"},
                   {"qty", "Closing Stock", "right"},
                   {"cost", "Average Cost", "right"},
                   {"value", "Stock Value", "right"}};
    for (const json& r : view["rows"]) {
      doc.rows.push_back(reportRow({r["name"].get<std::string>(), qtyText(r["onHand"], r["unit"]),
                                    reports::reportMoney(r["avgCost"].get<data::Money>()),
                                    reports::reportMoney(r["value"].get<data::Money>())}));
      if (!r.contains("owners")) continue;
      for (const json& owner : r["owners"]) {
        doc.rows.push_back(reportRow(
            {owner["name"].is_string() ? "  " + owner["name"].get<std::string>() : "  Shop",
             qtyText(owner["qty"], r["unit"]), "",
             reports::reportMoney(owner["value"].get<data::Money>())},
            "child"));
      }
    }
    if (view["hasPartners"].get<bool>()) {
      doc.rows.push_back(reportRow(
          {"Shop Stock Value", "", "", reports::reportMoney(view["shopValue"].get<data::Money>())},
          "summary"));
      doc.rows.push_back(reportRow({"Partners Stock Value", "", "",
                                    reports::reportMoney(view["partnersValue"].get<data::Money>())},
                                   "summary"));
    }
    doc.footer = {"Total Stock Value: " +
                  reports::reportMoney(view["totalValue"].get<data::Money>(), true)};
  } else if (kind == "year") {
    const int year = yearOf(args.year, ctx);
    doc.title = "Stock Valuation " + std::to_string(year);
    doc.columns = {{"product", "Product"},
                   {"avg", "Average Cost (per unit)", "right"},
                   {"sold", "Sold", "right"},
                   {"sales", "Sale Value", "right"},
                   {"cogs", "Cost of Goods Sold", "right"},
                   {"remaining", "Remaining Stock", "right"}};
    for (const json& r : stockValueYearRows(ctx, year)) {
      doc.rows.push_back(reportRow({r["name"].get<std::string>(),
                                    reports::reportMoney(r["avgCost"].get<data::Money>()),
                                    qtyText(r["soldQty"], r["unit"]),
                                    reports::reportMoney(r["saleValue"].get<data::Money>()),
                                    reports::reportMoney(r["cogs"].get<data::Money>()),
                                    qtyText(r["remainingQty"], r["unit"])}));
    }
  } else {
    throw std::invalid_argument("doc is status, products or year");
  }
  return reports::reportBundle(ctx, doc);
}

}  // namespace vorn::areas::inventory
