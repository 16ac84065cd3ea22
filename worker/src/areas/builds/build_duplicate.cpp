// buildDuplicate: a new draft copied from any build, dated today unless a date is given.
// The parts take their products' current sale prices (an archived product keeps the old
// price) and only the serial picks still in stock; the typed price is not copied. An amount
// discount above its part's new amount is lowered to it, and a build discount that no longer
// prices out is dropped.
#include <algorithm>

#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"
#include "areas/documents/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::builds {

using nlohmann::json;

json buildDuplicate(Ctx& ctx, const BuildDuplicateArgs& args) {
  data::Database& db = ctx.db();
  StoredBuild build = loadBuild(ctx, args.id);
  std::vector<StoredPart> parts = loadParts(ctx, build.id);
  const std::string builtOn = args.builtOn ? *args.builtOn : todayOf(ctx);
  data::parseIsoDate(builtOn);

  for (StoredPart& part : parts) {
    auto product = db.get("SELECT sale_rate, archived_at IS NOT NULL FROM product WHERE id = ?1", part.productId);
    if (product && !product->get<bool>(1)) part.rate = product->get<std::int64_t>(0);
    std::vector<std::string> kept;
    for (const std::string& serialId : part.serialPicks) {
      if (db.get("SELECT 1 FROM product_serial WHERE id = ?1 AND product_id = ?2 AND status = 'in_stock' AND "
                 "cctv_project_id IS NULL",
                 serialId, part.productId)) {
        kept.push_back(serialId);
      }
    }
    part.serialPicks = std::move(kept);
    if (part.discountKind == "amount") {
      part.discountValue = std::min(part.discountValue, data::mulDiv(part.qty, part.rate, 1000));
    }
  }
  build.manualTotal.reset();
  try {
    priceBuildParts(pricingInputOf(ctx, build, parts));
  } catch (const data::DomainError&) {
    if (!build.discountKind) throw;
    build.discountKind.reset();
    build.discountValue = 0;
    priceBuildParts(pricingInputOf(ctx, build, parts));
  }

  const std::string id = data::newId();
  const documents::TakenNumber number = documents::nextDocumentNumber(db, ctx.orgId(), "pc_build");
  db.run("INSERT INTO pc_build (id, org_id, seq, number, name, party_id, status, built_on, note, extras, "
         "manual_total, discount_kind, discount_value, warranty_value, warranty_unit, show_part_prices, built_by, "
         "created_by, created_at, updated_at, version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'draft', ?7, ?8, ?9, NULL, "
         "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?17, 1)",
         id, ctx.orgId(), number.seq, number.number, build.name, build.partyId, builtOn, build.note,
         build.extras.is_null() ? std::nullopt : std::optional(build.extras.dump()), build.discountKind,
         build.discountValue, build.warrantyValue, build.warrantyUnit, build.showPartPrices, build.builtBy,
         ctx.currentStaffId(), ctx.now());
  for (const StoredPart& part : parts) {
    db.run("INSERT INTO pc_build_part (id, build_id, position, product_id, description, qty, rate, warranty_value, "
           "warranty_unit, note, discount_kind, discount_value, taxes, serial_picks) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
           "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
           data::newId(), id, part.position, part.productId, part.description, part.qty, part.rate,
           part.warrantyValue, part.warrantyUnit, part.note, part.discountKind, part.discountValue,
           part.taxes.is_null() ? std::nullopt : std::optional(part.taxes.dump()),
           part.serialPicks.empty() ? std::nullopt : std::optional(json(part.serialPicks).dump()));
  }
  return {{"id", id}};
}

}  // namespace vorn::areas::builds
