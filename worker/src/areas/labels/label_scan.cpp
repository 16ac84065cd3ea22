#include "areas/labels/label_rows.hpp"
#include "areas/labels/operations.generated.hpp"
#include "areas/products/services.hpp"

namespace vorn::areas::labels {

using nlohmann::json;

// A code as the products area resolves it (barcode, code, serial, the other EAN form).
json labelScan(Ctx& ctx, const LabelScanArgs& args) {
  const products::ScanHit hit = products::lookupCode(ctx.db(), ctx.orgId(), args.code);
  if ((hit.kind == "found" || hit.kind == "variants" || hit.kind == "serial") && hit.productId) {
    auto row = ctx.db().get(std::string(kLabelRowSelect) + "WHERE p.org_id = ?1 AND p.id = ?2", ctx.orgId(),
                            *hit.productId);
    if (row) return {{"kind", "row"}, {"row", labelRow(*row)}};
  }
  if (hit.kind == "ambiguous")
    return {{"kind", "ambiguous"}, {"text", "More than one product has the code " + hit.code + "."}, {"search", hit.code}};
  return {{"kind", "unknown"}};
}

}  // namespace vorn::areas::labels
