// buildSellForm: what the sale dialog needs. For each serial-tracked product of the build,
// the units that must come from serial numbers in stock: the serials in stock less the whole
// units of that product's stock the build does not use (none for a product that keeps no
// stock), handed to its parts in part order, each part taking at most its whole units.
#include <algorithm>
#include <map>

#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"

namespace vorn::areas::builds {

using nlohmann::json;

namespace {

struct SerialStock {
  std::int64_t inStock = 0;  // serial numbers that can be sold
  std::int64_t toHand = 0;   // picks still to hand to the parts
};

}  // namespace

json buildSellForm(Ctx& ctx, const BuildSellFormArgs& args) {
  data::Database& db = ctx.db();
  const StoredBuild build = loadBuild(ctx, args.id);
  const std::vector<StoredPart> parts = loadParts(ctx, build.id);

  std::map<std::string, Quantity> buildQty;
  for (const StoredPart& part : parts) buildQty[part.productId] += part.qty;
  std::map<std::string, SerialStock> stock;
  for (const auto& [productId, qty] : buildQty) {
    auto product = db.get(
        "SELECT track_serials, inventory_enabled, coalesce((SELECT sum(qty) FROM stock_movement WHERE product_id = "
        "?1 AND voided_at IS NULL), 0), (SELECT count(*) FROM product_serial WHERE product_id = ?1 AND status = "
        "'in_stock' AND cctv_project_id IS NULL) FROM product WHERE id = ?1",
        productId);
    if (!product || !product->get<bool>(0)) continue;
    SerialStock s;
    s.inStock = product->get<std::int64_t>(3);
    if (product->get<bool>(1)) {
      const std::int64_t other = product->get<std::int64_t>(2) - qty;
      const std::int64_t otherUnits = other >= 0 ? other / 1000 : -((-other + 999) / 1000);
      s.toHand = std::max<std::int64_t>(0, s.inStock - otherUnits);
    }
    stock.emplace(productId, s);
  }

  json rows = json::array();
  json stale = json::array();
  for (const StoredPart& part : parts) {
    auto found = stock.find(part.productId);
    if (found == stock.end()) continue;
    const std::int64_t units = part.qty / 1000;
    const std::int64_t required = std::min(units, found->second.toHand);
    found->second.toHand -= required;
    json picks = json::array();
    json gone = json::array();
    for (const std::string& serialId : part.serialPicks) {
      auto serial = db.get(
          "SELECT serial, status = 'in_stock' AND cctv_project_id IS NULL AND product_id = ?2 FROM product_serial "
          "WHERE id = ?1",
          serialId, part.productId);
      if (serial && serial->get<bool>(1)) picks.push_back({{"id", serialId}, {"serial", serial->get<std::string>(0)}});
      else gone.push_back(serial ? serial->get<std::string>(0) : serialId);
    }
    if (!gone.empty()) stale.push_back({{"partId", part.id}, {"serials", gone}});
    const auto name = db.get("SELECT name FROM product WHERE id = ?1", part.productId);
    rows.push_back({{"partId", part.id},
                    {"productId", part.productId},
                    {"productName", name ? name->get<std::string>(0) : part.description},
                    {"description", part.description},
                    {"units", units},
                    {"serialsInStock", found->second.inStock},
                    {"required", required},
                    {"picks", picks}});
  }
  json partyName;
  if (build.partyId) {
    if (auto party = db.get("SELECT name FROM party WHERE id = ?1", *build.partyId)) partyName = party->get<std::string>(0);
  }
  return {{"build",
           {{"id", build.id},
            {"number", build.number},
            {"name", build.name},
            {"status", build.status},
            {"partyId", build.partyId ? json(*build.partyId) : json()},
            {"partyName", partyName},
            {"partCount", parts.size()}}},
          {"serialParts", rows},
          {"stale", stale}};
}

}  // namespace vorn::areas::builds
