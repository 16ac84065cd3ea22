// buildFormLoad: what the build form opens with. A new build gets the shop's defaults; an
// existing one comes with its parts as the form edits them, whether it is locked (only a
// draft may change) and the parts whose picked serial numbers have left stock.
#include <set>

#include "areas/builds/build_part_options.hpp"
#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"
#include "areas/documents/services.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::builds {

using nlohmann::json;

namespace {

json textOrNull(const std::optional<std::string>& text) { return text ? json(*text) : json(); }

// A picked serial number: its text, and whether it can still be sold from stock.
struct PickedSerial {
  // Holds the serial number's id instead when its row was not found.
  std::string serial;
  bool inStock = false;
};

// One query gives both the text and the state, so a pick that was sold, moved to a project or
// belongs to another product still has a name to show. Without a row in this shop, the id stands
// in as the name and the pick counts as gone.
PickedSerial pickedSerial(data::OperationContext& ctx, const std::string& serialId, const std::string& productId) {
  auto row = ctx.db().get(
      "SELECT serial, status = 'in_stock' AND cctv_project_id IS NULL AND product_id = ?2 FROM product_serial "
      "WHERE id = ?1 AND org_id = ?3",
      serialId, productId, ctx.orgId());
  if (!row) return {serialId, false};
  return {row->get<std::string>(0), row->get<bool>(1)};
}

// Besides returning the build, it fills two results for buildFormLoad: `stale` gets one entry for
// each part with lost picks, and `products` collects the ids whose options are loaded afterwards.
json formBuild(data::OperationContext& ctx, const StoredBuild& build, json& stale, std::set<std::string>& products) {
  json parts = json::array();
  for (const StoredPart& part : loadParts(ctx, build.id)) {
    products.insert(part.productId);
    json serials = json::array();
    json gone = json::array();
    for (const std::string& serialId : part.serialPicks) {
      const PickedSerial picked = pickedSerial(ctx, serialId, part.productId);
      // Only serial numbers that can still be sold reach the part's own list; the others appear in
      // `stale` by text alone, without an id.
      if (picked.inStock) serials.push_back({{"id", serialId}, {"serial", picked.serial}});
      else gone.push_back(picked.serial);
    }
    if (!gone.empty()) stale.push_back({{"partId", part.id}, {"serials", gone}});
    // Only taxRates starts as an empty object. taxIds stays null when the part stores no taxes,
    // which differs from the empty list given when it stores taxes without ids.
    json taxIds, taxRates = json::object();
    if (part.taxes.is_object()) {
      taxIds = part.taxes.value("ids", json::array());
      if (part.taxes.contains("rates")) taxRates = part.taxes["rates"];
    }
    parts.push_back(
        {{"id", part.id},
         {"productId", part.productId},
         {"description", part.description},
         {"qty", part.qty},
         {"unitPrice", part.rate},
         {"discount", documents::discountToJson(discountOf(part.discountKind, part.discountValue))},
         {"warranty", part.warrantyValue ? json({{"value", *part.warrantyValue}, {"unit", *part.warrantyUnit}}) : json()},
         {"taxIds", taxIds},
         {"taxRates", taxRates},
         {"serials", serials},
         {"note", textOrNull(part.note)}});
  }
  json partyName;
  if (build.partyId) {
    // A client that cannot be found leaves partyName null, and the form still opens.
    if (auto party = ctx.db().get("SELECT name FROM party WHERE id = ?1", *build.partyId)) {
      partyName = party->get<std::string>(0);
    }
  }
  return {{"id", build.id},
          {"number", build.number},
          {"name", build.name},
          {"status", build.status},
          {"partyId", textOrNull(build.partyId)},
          {"partyName", partyName},
          {"builtOn", build.builtOn},
          {"note", textOrNull(build.note)},
          {"extras", build.extras},
          {"manualTotal", build.manualTotal ? json(*build.manualTotal) : json()},
          {"discount", documents::discountToJson(discountOf(build.discountKind, build.discountValue))},
          {"warranty", {{"value", build.warrantyValue}, {"unit", build.warrantyUnit}}},
          {"showPartPrices", build.showPartPrices},
          {"builtBy", textOrNull(build.builtBy)},
          {"version", build.version},
          {"parts", parts}};
}

}  // namespace

// An existing build is read first, because its parts decide which products are looked up. Taxes,
// staff and defaults are sent either way. For a new build, `build` is null, locked is false, and
// products and stale are empty.
json buildFormLoad(Ctx& ctx, const BuildFormLoadArgs& args) {
  data::Database& db = ctx.db();
  const bool costs = holdsPermission(ctx, "reports.view");
  json build, stale = json::array();
  // A set, so a product used on several parts is looked up once.
  std::set<std::string> productIds;
  bool locked = false;
  if (args.id) {
    const StoredBuild stored = loadBuild(ctx, *args.id);
    // A build that is not a draft is still loaded in full; the flag only tells the form that it
    // may not change.
    locked = stored.status != "draft";
    build = formBuild(ctx, stored, stale, productIds);
  }

  json products = json::object();
  for (const std::string& productId : productIds) {
    // A product with no option is left out of the map, though its part still names it, so a reader
    // must allow for a productId without an entry here.
    if (auto option = partOption(ctx, productId, costs)) {
      json entry = std::move(*option);
      entry["taxes"] = partTaxes(ctx, productId);
      products[productId] = std::move(entry);
    }
  }
  json taxes = json::array();
  // Archived taxes are left out, but a part keeps the ids it stored, so its taxIds can name a tax
  // that is not in this list.
  for (const data::Row& row : db.all("SELECT id, name, rate_bp, inclusive, withholding, level FROM tax WHERE org_id = "
                                     "?1 AND archived_at IS NULL ORDER BY created_at, id",
                                     ctx.orgId())) {
    taxes.push_back({{"id", row.get<std::string>(0)},
                     {"name", row.get<std::string>(1)},
                     {"rateBp", row.get<std::int64_t>(2)},
                     {"inclusive", row.get<bool>(3)},
                     {"withholding", row.get<bool>(4)},
                     {"level", row.get<std::string>(5)}});
  }
  json staff = json::array();
  // Sorted without regard to case, with the id settling equal names so the order stays the same
  // between loads.
  for (const data::Row& row : db.all("SELECT id, name FROM staff WHERE org_id = ?1 ORDER BY lower(name), id",
                                     ctx.orgId())) {
    staff.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  const json settings = settings::readSettings(db, ctx.orgId());
  // A missing setting, or one that is not text, becomes "overall" in the answer below.
  const json level = settings.value("discountLevel", json());
  // The shop's default warranty, sent under defaults even for an existing build, whose own
  // warranty is inside `build`.
  const auto [warrantyValue, warrantyUnit] = shopBuildWarranty(ctx);
  return {{"build", build},
          {"locked", locked},
          {"nextNumber", documents::previewDocumentNumber(db, ctx.orgId(), "pc_build")},
          {"taxes", taxes},
          {"discountLevel", level.is_string() ? level : json("overall")},
          {"defaults",
           {{"warranty", {{"value", warrantyValue}, {"unit", warrantyUnit}}},
            {"builtOn", todayOf(ctx)},
            {"showPartPrices", true}}},
          {"staff", staff},
          {"products", products},
          {"stale", stale},
          {"canSeeCost", costs}};
}

}  // namespace vorn::areas::builds
