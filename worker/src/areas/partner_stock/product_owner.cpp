// productOwner and productSetOwner: the owner of a product and of its sizes and colours.
// Setting it moves every other partner's units back to the shop and, for a partner, the
// shop's units to it; serial numbers and batches keep the owner they have.
#include <algorithm>

#include "areas/partner_stock/operations.generated.hpp"
#include "areas/partner_stock/services.hpp"
#include "areas/settings/services.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::partner_stock {

using data::DomainError;
using data::Quantity;
using nlohmann::json;

namespace {

// A product together with its sizes and colours, the set over which ownership is shown and
// changed.
struct Group {
  std::optional<std::string> owner;
  std::vector<std::string> products;  // those that track inventory
  bool tracksLots = false;
};

// Throws for a product outside the caller's organisation, so both operations below stop here
// before they read holdings or write.
Group groupOf(Ctx& ctx, const std::string& productId) {
  auto row = ctx.db().get("SELECT partner_id FROM product WHERE org_id = ?1 AND id = ?2",
                          ctx.orgId(), productId);
  if (!row) throw DomainError("stock.unknown_product", "This product could not be found.");
  Group group;
  group.owner = row->get<std::optional<std::string>>(0);
  // The product itself comes first (`id = ?1 DESC`) and is taken even when archived, while
  // archived sizes and colours are left out. The list is empty when none of them tracks inventory.
  for (const data::Row& p : ctx.db().all("SELECT id, track_serials, batch_mode FROM product WHERE "
                                         "inventory_enabled = 1 AND (id = ?1 OR "
                                         "(parent_product_id = ?1 AND archived_at IS NULL)) ORDER "
                                         "BY id = ?1 DESC, created_at, id",
                                         productId)) {
    group.products.push_back(p.get<std::string>(0));
    const auto batchMode = p.get<std::optional<std::string>>(2);
    // One product with serial numbers or an active batch mode is enough to mark the whole group.
    group.tracksLots = group.tracksLots || p.get<bool>(1) || (batchMode && *batchMode != "off");
  }
  return group;
}

// Quantity per owner over the group (none: the shop).
std::map<std::optional<std::string>, Quantity> heldBy(Ctx& ctx, const Group& group) {
  // Sums are signed, so a negative holding of one product offsets a positive one of another: -1000
  // and 3000 give 2000. An empty group leaves the map empty, without even an entry for the shop.
  std::map<std::optional<std::string>, Quantity> held;
  for (const std::string& product : group.products) {
    held[std::nullopt] += shopHolding(ctx, product);
    for (const PartnerHolding& h : partnerHoldings(ctx, product)) held[h.partnerId] += h.available;
  }
  return held;
}

// A positive `qty` goes from the shop to the partner, a negative one back. The cost is worked out
// before the row is inserted, so it reflects the holdings as they stood until then.
void transfer(Ctx& ctx, const std::string& productId, const std::string& partnerId, Quantity qty) {
  ctx.db().run(
      "INSERT INTO stock_owner_move (id, org_id, product_id, partner_id, kind, qty, unit_cost, "
      "occurred_on, "
      "created_at) VALUES (?1, ?2, ?3, ?4, 'transfer', ?5, ?6, ?7, ?8)",
      data::newId(), ctx.orgId(), productId, partnerId, qty,
      moveCost(ctx, productId, partnerId, qty > 0), inventory::todayOf(ctx), ctx.now());
}

}  // namespace

json productOwner(Ctx& ctx, const ProductOwnerArgs& args) {
  const Group group = groupOf(ctx, args.id);
  const auto held = heldBy(ctx, group);
  std::vector<std::pair<std::string, std::string>>
      partners;  // name, id of the partners holding units
  for (const auto& [owner, qty] : held) {
    // The shop is listed separately below, and owners whose sum is 0 or negative are not holders.
    if (!owner || qty <= 0) continue;
    auto row = ctx.db().get("SELECT name FROM partner WHERE id = ?1", *owner);
    // The id stands in for the name when the partner row is not found.
    partners.emplace_back(row ? row->get<std::string>(0) : *owner, *owner);
  }
  std::sort(partners.begin(), partners.end(), [](const auto& x, const auto& y) {
    const int order = data::compareNames(x.first, y.first);
    return order != 0 ? order < 0 : x.second < y.second;
  });
  json holders = json::array();
  Quantity total = 0;
  const auto shop = held.find(std::nullopt);
  // The shop goes ahead of the partners, and only when it holds something; `total` therefore adds
  // up exactly the holders listed.
  if (shop != held.end() && shop->second > 0) {
    holders.push_back({{"partnerId", nullptr}, {"qty", shop->second}});
    total += shop->second;
  }
  for (const auto& [name, id] : partners) {
    holders.push_back({{"partnerId", id}, {"qty", held.at(id)}});
    total += held.at(id);
  }
  const bool follows =
      settings::readSettings(ctx.db(), ctx.orgId()).value("partnerFollowsLots", false);
  // For the shop and each active partner: what all the other owners hold.
  json qtyFor = json::array();
  // With the shop at 5000, partner A at 2000 and partner B at 1000, the answer is 3000 for the
  // shop, 6000 for A and 7000 for B. Negative sums are left out.
  const auto othersThan = [&](const std::optional<std::string>& owner) {
    Quantity others = 0;
    for (const auto& [who, qty] : held) {
      if (who != owner && qty > 0) others += qty;
    }
    return others;
  };
  qtyFor.push_back({{"partnerId", nullptr}, {"qty", othersThan(std::nullopt)}});
  for (const data::Row& row :
       ctx.db().all("SELECT id FROM partner WHERE org_id = ?1 AND archived_at IS NULL "
                    "ORDER BY name COLLATE vorn_name, id",
                    ctx.orgId())) {
    // Partners that hold nothing are included too, as each of them could be chosen as the new
    // owner.
    const std::string id = row.get<std::string>(0);
    qtyFor.push_back({{"partnerId", id}, {"qty", othersThan(id)}});
  }
  // lotsKeepOwner needs all three: a product of the group with serial numbers or batches, someone
  // holding units, and the setting that stock follows lots.
  return {{"state",
           {{"partnerId", group.owner ? json(*group.owner) : json()},
            {"holders", holders},
            {"qty", total},
            {"lotsKeepOwner", group.tracksLots && !holders.empty() && follows}}},
          {"qtyFor", qtyFor}};
}

// Records the new owner on the product, then goes through the group product by product: other
// partners' units return to the shop first, and the shop's units then go to the chosen partner, if
// there is one.
json productSetOwner(Ctx& ctx, const ProductSetOwnerArgs& args) {
  // Every partner's holding of the product may move: managing partners is needed as well.
  ctx.requirePermission("partners.manage");
  const std::string& productId = args.productId;
  const std::optional<std::string>& partnerId = args.partnerId;
  const Group group = groupOf(ctx, productId);
  // Without a partner the shop becomes the owner and there is nothing to look up.
  if (partnerId &&
      !ctx.db().get("SELECT 1 FROM partner WHERE org_id = ?1 AND id = ?2 AND archived_at IS NULL",
                    ctx.orgId(), *partnerId)) {
    throw DomainError("partner.not_found", "This partner no longer exists.");
  }
  // Matching on the id alone is enough, as groupOf has already found the product in this
  // organisation. The rows of its sizes and colours are not updated.
  ctx.db().run(
      "UPDATE product SET partner_id = ?2, updated_at = ?3, version = version + 1 WHERE id = ?1",
      productId, partnerId, ctx.now());
  Quantity moved = 0;
  for (const std::string& product : group.products) {
    // The holdings are fetched once, before the loop, so the transfers written inside it do not
    // change what it goes through.
    for (const PartnerHolding& h : partnerHoldings(ctx, product)) {
      // An empty `partnerId` equals no holder, so every partner's positive holding goes back when
      // the shop is the new owner.
      if (h.available <= 0 || h.partnerId == partnerId) continue;
      transfer(ctx, product, h.partnerId, -h.available);
      moved += h.available;
    }
    if (!partnerId) continue;
    // Must be read after the returns above, so that it includes them: with 5000 at the shop and
    // 2000 just back from another partner, 7000 go on to the new owner.
    const Quantity shop = shopHolding(ctx, product);
    if (shop <= 0) continue;
    transfer(ctx, product, *partnerId, shop);
    moved += shop;
  }
  return {{"moved", moved}};
}

}  // namespace vorn::areas::partner_stock
