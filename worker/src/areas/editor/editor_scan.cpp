// editorScan: a scanned or typed code on the line entry, answered for what the line is for
// (selling, buying, delivering, or just adding the item).
#include "areas/editor/editor_products.hpp"
#include "areas/editor/operations.generated.hpp"
#include "areas/products/services.hpp"
#include "data/messages.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

nlohmann::json editorScan(Ctx& ctx, const EditorScanArgs& args) {
  const std::string use = args.use.value_or("");
  const products::ScanHit hit = products::lookupCode(ctx.db(), ctx.orgId(), args.code);
  if (hit.kind == "empty") return {{"kind", "empty"}};
  if (hit.kind == "unknown") return {{"kind", "unknown"}, {"code", hit.code}};
  if (hit.kind == "ambiguous") {
    const bool byCode = hit.by == "code";
    return {{"kind", "ambiguous"},
            {"text", byCode ? "More than one product has the code " + hit.code + ". Choose the product."
                            : "Serial number " + hit.code +
                                  " is on more than one product. Add the product and pick the serial number."},
            {"search", byCode ? json(hit.code) : json()},
            {"ids", hit.ids}};
  }
  const auto product = lineProduct(ctx, *hit.productId);
  if (!product) return {{"kind", "unknown"}, {"code", hit.code}};
  if (hit.kind == "variants") return {{"kind", "variants"}, {"parent", *product}};
  if (use == "buy" && (*product)["kind"] == "service" && (*product)["inventoryEnabled"] == false) {
    return {{"kind", "refuse"}, {"text", data::messageText("document.service_not_bought")}};
  }
  if (hit.kind == "found" || use == "item") return {{"kind", "add"}, {"product", *product}};

  // A serial number: selling takes it as the line's unit, delivering takes one that is in
  // stock or sold; anything else says where the serial number is.
  const std::string status = hit.serialStatus.value_or("");
  const bool atSite = ctx.db()
                          .get("SELECT 1 FROM product_serial WHERE id = ?1 AND cctv_project_id IS NOT NULL",
                               *hit.serialId)
                          .has_value();
  const bool inStock = status == "in_stock" && !atSite;
  if (use == "sell" && inStock) {
    return {{"kind", "unit"}, {"product", *product}, {"unit", {{"id", *hit.serialId}, {"serial", *hit.serial}}}};
  }
  if (use == "deliver" && (inStock || status == "sold")) return {{"kind", "add"}, {"product", *product}};
  return {{"kind", "refuse"}, {"text", serialStatusText(ctx, *hit.serialId)}};
}

}  // namespace vorn::areas::editor
