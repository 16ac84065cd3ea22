#include "areas/labels/operations.generated.hpp"
#include "areas/products/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::labels {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxProducts = 500;

}  // namespace

// Each given product of the shop without a barcode gets a free in-store code; the first
// 500 ids are taken, the rest left for another call.
json labelGenerateBarcodes(Ctx& ctx, const LabelGenerateBarcodesArgs& args) {
  json out = json::array();
  std::size_t seen = 0;
  for (const std::string& id : args.ids.value_or(std::vector<std::string>())) {
    if (seen++ == kMaxProducts) break;
    auto row = ctx.db().get(
        "SELECT id FROM product WHERE org_id = ?1 AND id = ?2 AND archived_at IS NULL AND trim(coalesce(barcode, '')) = ''",
        ctx.orgId(), id);
    if (!row) continue;
    const std::string code = products::newInStoreBarcode(ctx);
    ctx.db().run("UPDATE product SET barcode = ?1, updated_at = ?2, version = version + 1 WHERE id = ?3", code,
                 ctx.now(), id);
    out.push_back({{"id", id}, {"barcode", code}});
  }
  return out;
}

}  // namespace vorn::areas::labels
