// Holdings, the issue and return splits, and the owner parts of stock movements.
#include <algorithm>
#include <map>
#include <set>

#include "areas/partner_stock/owner_holdings.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::partner_stock {

using data::DomainError;
using data::Money;
using data::Quantity;
using data::Row;

namespace {

// The holdings read while one SettingsScope is open (a document being issued reads each
// product's several times), each product's dropped when a part of it is written.
struct HeldHoldings {
  // Number of the scope the cached rows belong to. 0 means no scope is open, and heldHoldings then
  // hands out no cache at all.
  std::uint64_t scope = 0;
  std::map<std::string, std::vector<PartnerHolding>, std::less<>> byProduct;
  // Where the holdings are read from, asked once per scope: a kept table that is whole stays
  // whole while the scope's writes keep it, and the plain query is right whatever the table.
  std::optional<std::string> from;
};

// Returns the context's cache for the open scope, or null outside one. Callers must cope with null
// by reading the database directly.
HeldHoldings* heldHoldings(data::OperationContext& ctx) {
  const std::uint64_t scope = inventory::settingsScopeNumber(ctx);
  if (scope == 0) return nullptr;
  HeldHoldings& held = ctx.local<HeldHoldings>();
  // A new scope number replaces the whole cache, so neither holdings nor the chosen source carry
  // over from an earlier scope.
  if (held.scope != scope) held = HeldHoldings{scope, {}, std::nullopt};
  return &held;
}

std::vector<PartnerHolding> readHoldings(data::OperationContext& ctx, const std::string& productId,
                                         HeldHoldings* held = nullptr);

}  // namespace

// Answers a copy, so a caller's list stays as it was even when writePart later drops the product
// from the cache. postOut relies on that.
std::vector<PartnerHolding> partnerHoldings(data::OperationContext& ctx,
                                            const std::string& productId) {
  HeldHoldings* held = heldHoldings(ctx);
  if (!held) return readHoldings(ctx, productId);
  auto known = held->byProduct.find(productId);
  // A product nobody holds is cached as an empty list too, so it is not queried again within the
  // scope.
  if (known == held->byProduct.end()) known = held->byProduct.emplace(productId, readHoldings(ctx, productId, held)).first;
  return known->second;
}

namespace {

std::vector<PartnerHolding> readHoldings(data::OperationContext& ctx, const std::string& productId,
                                         HeldHoldings* held) {
  std::string from;
  if (held && held->from) {
    from = *held->from;
  } else {
    from = ownerHoldingsFrom(ctx.db());
    if (held) held->from = from;
  }
  std::vector<PartnerHolding> out;
  // The earliest holding comes first, and splitIssue draws from partners in this order; the
  // partner id settles equal dates. Rows at zero or below are kept while they have live moves,
  // because checkOwnerShortfall needs to see negative holdings.
  for (const Row& row :
       ctx.db().all("SELECT partner_id, qty, value, since FROM " + from +
                    " h WHERE product_id = ?1 AND moves > 0 ORDER BY since, partner_id",
                    productId)) {
    out.push_back({row.get<std::string>(0), row.get<std::int64_t>(1), row.get<std::int64_t>(2),
                   row.get<std::string>(3)});
  }
  return out;
}

}  // namespace

// The holding's value is the sum of quantity × unit cost, not yet divided by 1000, so dividing by
// the quantity gives a unit cost directly. 2000 at 500 and 1000 at 800 make 1800000, and over 3000
// that is 600.
Money averageUnitCost(const PartnerHolding& holding) {
  // An empty or overdrawn holding has no meaningful average, and a zero quantity must not reach
  // the division.
  if (holding.available <= 0) return 0;
  return std::max<Money>(0, data::mulDiv(holding.value, 1, holding.available));
}

// The shop's stock is not stored; it is what is on hand less the partners' holdings. With 5000 on
// hand and partners at 2000 and 1000 the shop has 2000. The result can be negative.
Quantity shopHolding(data::OperationContext& ctx, const std::string& productId) {
  Quantity held = 0;
  for (const PartnerHolding& h : partnerHoldings(ctx, productId)) held += h.available;
  return inventory::onHandOf(ctx, productId) - held;
}

namespace {

// Keeps one share per owner, in the order owners were first added. Quantities of 0 or less are
// dropped, so callers may pass an empty remainder without checking it.
void take(std::vector<OwnerShare>& shares, const std::optional<std::string>& owner, Quantity qty) {
  if (qty <= 0) return;
  for (OwnerShare& share : shares) {
    if (share.ownerId == owner) {
      share.qty += qty;
      return;
    }
  }
  shares.push_back({owner, qty});
}

}  // namespace

// Serves the picks first, then the shop, then the partners in the order given, and last lets the
// shop go negative if that is allowed. Without picks, 10000 against a shop of 4000, A with 3000
// and B with 5000 gives shop 4000, A 3000, B 3000.
std::vector<OwnerShare> splitIssue(const IssueSplit& split) {
  std::vector<OwnerShare> shares;
  if (split.qty <= 0) return shares;
  std::map<std::string, Quantity> partnerLeft;
  // A negative holding counts as nothing to give, so it cannot add to what is still to be split.
  for (const PartnerHolding& h : split.partners)
    partnerLeft[h.partnerId] = std::max<Quantity>(0, h.available);
  Quantity shopLeft = std::max<Quantity>(0, split.shopAvailable);
  Quantity rest = split.qty;
  for (const OwnerShare& pick : split.picks) {
    // Once the quantity is covered, later picks are ignored without being checked, so the order of
    // picks decides who gives when they add up to more than is issued.
    if (pick.qty <= 0 || rest == 0) continue;
    // A partner without a holding gets an entry of 0 here, so picking it fails as exceeding what
    // it holds.
    Quantity& left = pick.ownerId ? partnerLeft[*pick.ownerId] : shopLeft;
    Quantity qty = std::min(pick.qty, rest);
    // The whole pick is measured against the holding, not just the part still needed: a pick of
    // 5000 from a holding of 3000 is refused even when only 2000 remain to be issued.
    if (pick.qty > left) {
      if (!pick.ownerId && split.negativeAllowed) {
        // The shop is charged the full pick and may go below zero. Its remainder is set to 0 so
        // that the shop step below does not draw the same stock again.
        left = 0;
      } else if (!pick.ownerId && split.shopPickIsDefault) {
        throw DomainError("partner.short", "Not enough stock of this owner.");
      } else {
        throw DomainError("partner.pick_exceeds", "More than this owner holds.",
                          pick.ownerId.value_or(""));
      }
    } else {
      left -= qty;
    }
    take(shares, pick.ownerId, qty);
    rest -= qty;
  }
  // Quantity no pick covered comes from the shop before any partner's stock is touched.
  const Quantity fromShop = std::min(shopLeft, rest);
  take(shares, std::nullopt, fromShop);
  rest -= fromShop;
  for (const PartnerHolding& h : split.partners) {
    if (rest == 0) break;
    const Quantity qty = std::min(partnerLeft[h.partnerId], rest);
    take(shares, h.partnerId, qty);
    partnerLeft[h.partnerId] -= qty;
    rest -= qty;
  }
  if (rest > 0) {
    if (!split.negativeAllowed)
      throw DomainError("partner.short", "Not enough stock of this owner.");
    // take adds this to the shop's existing share, so the result still has one entry for the shop.
    take(shares, std::nullopt, rest);
  }
  return shares;
}

// Gives units back in the reverse order of the sale, partners before the shop. If A sold 3000 and
// then B 3000, a return of 5000 gives B 3000 and A 2000. What the partners did not sell goes to
// the shop.
std::vector<OwnerShare> splitReturn(Quantity qty, const std::vector<OwnerShare>& sold) {
  std::vector<OwnerShare> shares;
  Quantity rest = qty;
  for (auto it = sold.rbegin(); it != sold.rend() && rest > 0; ++it) {
    if (!it->ownerId || it->qty <= 0) continue;
    const Quantity back = std::min(it->qty, rest);
    take(shares, it->ownerId, back);
    rest -= back;
  }
  take(shares, std::nullopt, rest);
  return shares;
}

// The shop's part of a sale. A commission of 1500 bp on 20000 is 3000 whatever the cost; a profit
// share of 5000 bp with cost 14000 is half of 6000, also 3000. A sale at a loss gives a profit
// share of 0, so the shop carries none of the loss, and any other kind keeps nothing.
Money shopKeeps(const std::string& ruleKind, std::int64_t ruleBp, Money sale, Money cost) {
  if (ruleKind == "commission") return data::mulDiv(sale, ruleBp, 10000);
  if (ruleKind == "profit_share")
    return std::max<Money>(0, data::mulDiv(sale - cost, ruleBp, 10000));
  return 0;
}

namespace {

struct Rule {
  std::string kind;
  std::int64_t bp = 0;
};

// Reads the rule as it stands now, and throws when the partner is not in this organisation.
// Archived partners are not refused here.
Rule partnerRule(data::OperationContext& ctx, const std::string& partnerId) {
  auto row = ctx.db().get("SELECT rule_kind, rule_bp FROM partner WHERE org_id = ?1 AND id = ?2",
                          ctx.orgId(), partnerId);
  if (!row) throw DomainError("partner.not_found", "This partner no longer exists.", partnerId);
  return {row->get<std::string>(0), row->get<std::int64_t>(1)};
}

// Used only for the throw in partnerRule; the rule it returns is dropped.
void requirePartner(data::OperationContext& ctx, const std::string& partnerId) {
  partnerRule(ctx, partnerId);
}

// Writes one owner row for a movement. The quantity is signed like the movement's, negative when
// units leave, and a negative unit cost is stored as 0. The rule is stored with the row, so a
// later change to the partner leaves past sales alone; null means the part carries no rule.
void writePart(data::OperationContext& ctx, const std::string& productId,
               const std::string& partnerId, const std::string& movementId, Quantity qty,
               Money unitCost, const std::optional<Rule>& rule, const std::string& occurredOn) {
  // The insert changes this product's holdings, so the cached list must go or the next split in
  // the scope would count the same units twice. Other products stay cached.
  if (HeldHoldings* held = heldHoldings(ctx)) held->byProduct.erase(productId);
  ctx.db().run(
      "INSERT INTO stock_owner_move (id, org_id, product_id, partner_id, movement_id, kind, qty, "
      "unit_cost, "
      "rule_kind, rule_bp, occurred_on, created_at) VALUES (?1, ?2, ?3, ?4, ?5, 'move', ?6, ?7, "
      "?8, ?9, ?10, ?11)",
      data::newId(), ctx.orgId(), productId, partnerId, movementId, qty,
      std::max<Money>(0, unitCost),
      rule ? data::Param(std::string_view(rule->kind)) : data::Param(nullptr),
      rule ? data::Param(rule->bp) : data::Param(nullptr), occurredOn, ctx.now());
}

// What each partner sold on a sale line and has not yet had back (returns of other
// documents than `leaveOut`), in the order of the sale, with the average unit cost of its
// sale parts on the line.
struct StillOut {
  // After other returns are subtracted an entry can be 0 or less. It stays in the list, and the
  // return splits skip it.
  std::vector<OwnerShare> sold;
  std::map<std::string, Money> unitCost;
  Quantity shop = 0;  // what the shop has still to get back
};

// `leaveOut` is the return being posted: its own movements must not count as units already back,
// or the return would reduce what it may itself give back.
StillOut stillToComeBack(data::OperationContext& ctx, const std::string& saleLineId,
                         const std::string& leaveOut) {
  StillOut out;
  // Sale parts are negative, so both sums are turned round. Grouping puts partners in the order of
  // their first part, which splitReturn later walks backwards.
  for (const Row& row : ctx.db().all("SELECT om.partner_id, -sum(om.qty), -sum(om.qty * "
                                     "om.unit_cost) FROM stock_owner_move om "
                                     "JOIN stock_movement m ON m.id = om.movement_id WHERE "
                                     "m.document_line_id = ?1 AND m.kind = 'sale' "
                                     "AND m.voided_at IS NULL AND om.voided_at IS NULL GROUP BY "
                                     "om.partner_id ORDER BY min(om.rowid)",
                                     saleLineId)) {
    const std::string partner = row.get<std::string>(0);
    const Quantity qty = row.get<std::int64_t>(1);
    out.sold.push_back({partner, qty});
    // Weighted over the partner's sale parts on the line: 1000 at 500 and 3000 at 700 give 2600000
    // over 4000, so 650.
    out.unitCost[partner] = qty > 0 ? data::mulDiv(row.get<std::int64_t>(2), 1, qty) : 0;
  }
  for (const Row& row : ctx.db().all("SELECT om.partner_id, sum(om.qty) FROM stock_owner_move om "
                                     "JOIN stock_movement m ON m.id = om.movement_id "
                                     "JOIN document_line l ON l.id = m.document_line_id WHERE "
                                     "l.source_line_id = ?1 AND m.kind = 'sale_return' "
                                     "AND m.voided_at IS NULL AND om.voided_at IS NULL AND "
                                     "m.document_id <> ?2 GROUP BY om.partner_id",
                                     saleLineId, leaveOut)) {
    for (OwnerShare& share : out.sold) {
      if (share.ownerId == row.get<std::string>(0)) share.qty -= row.get<std::int64_t>(1);
    }
  }
  // The shop's part: the line's sold quantity less the partners' parts, less what other
  // returns of the line brought back to the shop.
  auto shop = ctx.db().get(
      "SELECT (SELECT coalesce(-sum(m.qty), 0) FROM stock_movement m WHERE m.document_line_id = "
      "?1 AND m.kind = 'sale' AND m.voided_at IS NULL) - (SELECT coalesce(-sum(om.qty), 0) FROM "
      "stock_owner_move om JOIN stock_movement m ON m.id = om.movement_id WHERE "
      "m.document_line_id = ?1 AND m.kind = 'sale' AND m.voided_at IS NULL AND om.voided_at IS "
      "NULL) - (SELECT coalesce(sum(m.qty), 0) - coalesce(sum((SELECT sum(om.qty) FROM "
      "stock_owner_move om WHERE om.movement_id = m.id AND om.voided_at IS NULL)), 0) FROM "
      "stock_movement m JOIN document_line l ON l.id = m.document_line_id WHERE "
      "l.source_line_id = ?1 AND m.kind = 'sale_return' AND m.voided_at IS NULL AND "
      "m.document_id <> ?2)",
      saleLineId, leaveOut);
  // For a sale of 10000 with 6000 from partners, the shop sold 4000; if other returns brought it
  // 1500, 2500 is still owed. The floor keeps a shop that already got back more from showing a
  // negative debt.
  out.shop = std::max<Quantity>(0, shop->get<std::int64_t>(0));
  return out;
}

// Splits an outgoing movement between owners and writes the partners' parts. `qty` is negative,
// and `onHandBefore` must be the stock before this movement. `earlierParts` holds what an edited
// line had before, and is empty otherwise.
void postOut(data::OperationContext& ctx, const std::string& productId,
             const std::string& movementId, Quantity qty, Quantity onHandBefore,
             const std::string& occurredOn, std::vector<OwnerShare> picks, bool sale,
             bool shopPickIsDefault, const std::vector<LinePart>& earlierParts) {
  // Read once, before any part is written, so that all new parts are costed at the averages from
  // before this movement.
  const std::vector<PartnerHolding> holdings = partnerHoldings(ctx, productId);
  bool anyHeld = false;
  Quantity partnersHeld = 0;
  for (const PartnerHolding& h : holdings) {
    anyHeld = anyHeld || h.available > 0;
    partnersHeld += h.available;
  }
  const bool pickNamesPartner = std::any_of(
      picks.begin(), picks.end(), [](const OwnerShare& p) { return p.ownerId && p.qty > 0; });
  // If no partner holds any of the product the units are all the shop's, which needs no row. A
  // pick naming a partner still goes on, so that splitIssue can refuse it.
  if (!anyHeld && !pickNamesPartner) return;
  IssueSplit split;
  split.qty = -qty;
  split.shopAvailable = onHandBefore - partnersHeld;
  split.partners = holdings;
  split.negativeAllowed = inventory::allowsNegativeStock(ctx);
  // Outside a sale, stock leaving without a named owner is taken as the shop's. Making that an
  // explicit pick stops splitIssue from falling through to the partners' stock when the shop runs
  // short.
  if (picks.empty() && !sale) {
    picks.push_back({std::nullopt, -qty});
    split.shopPickIsDefault = true;
  } else {
    split.shopPickIsDefault = shopPickIsDefault;
  }
  split.picks = std::move(picks);
  for (const OwnerShare& share : splitIssue(split)) {
    // The shop's share is left implicit: it is whatever part of the movement has no owner row.
    if (!share.ownerId) continue;
    const std::string& partner = *share.ownerId;
    // Say the share is 4000 and the line earlier had 3000 of this partner at cost 500. Then 3000
    // is written again at 500 with the old rule, and only the other 1000 takes the current average
    // and rule.
    Quantity rest = share.qty;
    // The parts the line had before it was posted again keep their cost and rule.
    for (const LinePart& part : earlierParts) {
      if (part.partnerId != partner || part.qty >= 0 || rest == 0) continue;
      const Quantity reused = std::min(-part.qty, rest);
      std::optional<Rule> rule;
      if (part.ruleKind) rule = Rule{*part.ruleKind, part.ruleBp.value_or(0)};
      writePart(ctx, productId, partner, movementId, -reused, part.unitCost, rule, occurredOn);
      rest -= reused;
    }
    if (rest == 0) continue;
    // Looked up only when units are left that the earlier parts did not cover, so a line posted
    // again unchanged keeps its terms without needing the partner's present rule.
    const Rule current = partnerRule(ctx, partner);
    Money cost = 0;
    for (const PartnerHolding& h : holdings) {
      if (h.partnerId == partner) cost = averageUnitCost(h);
    }
    // Only sales carry a rule, since only they have a profit to divide; other issues store null.
    writePart(ctx, productId, partner, movementId, -rest, cost,
              sale ? std::optional<Rule>(current) : std::nullopt, occurredOn);
  }
}

// The lots a document line names: its serial numbers (a unit each) or else its batch links,
// with their owners (none: the shop), partners in the order first named and the shop last.
struct LineLots {
  // A batch key includes its quantity, so the same batch with another quantity counts as a change
  // of lots when postDocumentOwners compares the sets.
  std::set<std::string> keys;
  std::vector<OwnerShare> owners;
  bool owned = false;  // some lot belongs to a partner
};

LineLots lineLots(data::OperationContext& ctx, const std::string& lineId) {
  LineLots lots;
  Quantity shop = 0;
  // Shop units are added up apart and appended after the loops, which is what puts the shop last.
  auto add = [&](std::string key, const std::optional<std::string>& owner, Quantity qty) {
    lots.keys.insert(std::move(key));
    if (!owner) {
      shop += qty;
      return;
    }
    lots.owned = true;
    take(lots.owners, owner, qty);
  };
  for (const Row& row : ctx.db().all(
           "SELECT s.id, s.partner_id FROM document_line_serial ls JOIN product_serial s ON "
           "s.id = ls.serial_id WHERE ls.line_id = ?1 ORDER BY s.serial_key, s.id",
           lineId)) {
    // One serial number is one whole unit, which is 1000 in quantities.
    add("serial " + row.get<std::string>(0), row.get<std::optional<std::string>>(1), 1000);
  }
  // Batch links are read only when the line names no serial, so a line's units are never counted
  // through both.
  if (lots.keys.empty()) {
    for (const Row& row : ctx.db().all("SELECT b.id, b.partner_id, lb.qty FROM document_line_batch "
                                       "lb JOIN product_batch b ON "
                                       "b.id = lb.batch_id WHERE lb.line_id = ?1 ORDER BY lb.rowid",
                                       lineId)) {
      add("batch " + row.get<std::string>(0) + " " + std::to_string(row.get<std::int64_t>(2)),
          row.get<std::optional<std::string>>(1), row.get<std::int64_t>(2));
    }
  }
  take(lots.owners, std::nullopt, shop);
  return lots;
}

// What the live returns of a sale line brought back to each owner (the shop last).
std::vector<OwnerShare> cameBackTo(data::OperationContext& ctx, const std::string& saleLineId) {
  std::vector<OwnerShare> back;
  Quantity partners = 0;
  for (const Row& row :
       ctx.db().all("SELECT om.partner_id, sum(om.qty) FROM stock_owner_move om "
                    "JOIN stock_movement m ON m.id = om.movement_id "
                    "JOIN document_line l ON l.id = m.document_line_id WHERE l.source_line_id = ?1 "
                    "AND m.kind = 'sale_return' AND m.voided_at IS NULL AND om.voided_at IS NULL "
                    "GROUP BY om.partner_id ORDER BY min(om.rowid)",
                    saleLineId)) {
    take(back, row.get<std::string>(0), row.get<std::int64_t>(1));
    partners += row.get<std::int64_t>(1);
  }
  auto total = ctx.db().get(
      "SELECT coalesce(sum(m.qty), 0) FROM stock_movement m JOIN document_line l ON "
      "l.id = m.document_line_id WHERE l.source_line_id = ?1 AND m.kind = 'sale_return' "
      "AND m.voided_at IS NULL",
      saleLineId);
  // Returned units without an owner row went to the shop: 5000 back in all with 3000 to partners
  // leaves 2000.
  take(back, std::nullopt, total->get<std::int64_t>(0) - partners);
  return back;
}

// Picks bounded by what each owner still holds, the earlier picks of the same owner counted.
class BoundedPicks {
 public:
  // Starts from the same holdings and on-hand figure that postOut uses, so picks cut to these
  // limits pass the holding check in splitIssue.
  BoundedPicks(data::OperationContext& ctx, const std::string& productId, Quantity onHandBefore) {
    Quantity held = 0;
    for (const PartnerHolding& h : partnerHoldings(ctx, productId)) {
      left_[h.partnerId] = std::max<Quantity>(0, h.available);
      held += h.available;
    }
    // The shop is kept under the empty key. Negative partner holdings count in `held` as they are,
    // though their own limit is 0.
    left_[std::nullopt] = std::max<Quantity>(0, onHandBefore - held);
  }
  // With 3000 left, asking for 2000 twice yields picks of 2000 and 1000. An owner with no entry
  // has 0 left and is passed over, so a partner who no longer holds the product does not make the
  // invoice fail.
  void add(const std::optional<std::string>& owner, Quantity want) {
    Quantity& left = left_[owner];
    const Quantity qty = std::min(want, left);
    if (qty <= 0) return;
    picks_.push_back({owner, qty});
    left -= qty;
  }
  std::vector<OwnerShare> take() { return std::move(picks_); }

 private:
  std::map<std::optional<std::string>, Quantity> left_;
  std::vector<OwnerShare> picks_;
};

// A return of `qty` when stock follows lots: each lot's owner gets its units first, up to
// what it still has to get back (the shop too: units of its lots that partners sold go back
// to them), and the rest is split as any return.
std::vector<OwnerShare> splitReturnByLots(Quantity qty, const LineLots& lots,
                                          std::vector<OwnerShare> sold, Quantity shopOwed) {
  std::vector<OwnerShare> shares;
  Quantity rest = qty;
  // Suppose 3000 comes back in lots of A (2000) and the shop (1000), but A is owed 1000, B 2000
  // and the shop nothing. A gets 1000 here, the shop gets none, and the other 2000 goes to B
  // through splitReturn.
  for (const OwnerShare& lot : lots.owners) {
    Quantity give = std::min(lot.qty, rest);
    if (lot.ownerId) {
      auto owed = std::find_if(sold.begin(), sold.end(),
                               [&](const OwnerShare& s) { return s.ownerId == lot.ownerId; });
      give = owed == sold.end() ? 0 : std::min(give, std::max<Quantity>(0, owed->qty));
      // Lowers this function's own copy of the list, so that the splitReturn below does not give
      // the partner the same units again.
      if (give > 0) owed->qty -= give;
    } else {
      give = std::max<Quantity>(0, std::min(give, shopOwed));
      shopOwed -= give;
    }
    take(shares, lot.ownerId, give);
    rest -= std::max<Quantity>(0, give);
  }
  for (const OwnerShare& share : splitReturn(rest, sold)) take(shares, share.ownerId, share.qty);
  return shares;
}

}  // namespace

// Takes a picture of the holdings and of the document's lines for a later posting and for
// checkOwnerShortfall. Only live movements and parts are read, so it must run before the
// document's earlier movements are voided; afterwards `lines` would be empty.
OwnersBefore ownersBefore(data::OperationContext& ctx, const std::string& documentId,
                          const std::vector<std::string>& productIds) {
  OwnersBefore before;
  for (const std::string& productId : productIds) {
    Quantity held = 0;
    // Creates the entry even when nobody holds the product, and checkOwnerShortfall goes through
    // these entries to know which products to check.
    auto& partners = before.partners[productId];
    for (const PartnerHolding& h : partnerHoldings(ctx, productId)) {
      partners[h.partnerId] = h.available;
      held += h.available;
    }
    before.shop[productId] = inventory::onHandOf(ctx, productId) - held;
  }
  for (const Row& row : ctx.db().all(
           "SELECT id, document_line_id, qty, product_id FROM stock_movement WHERE document_id = "
           "?1 "
           "AND voided_at IS NULL AND document_line_id IS NOT NULL ORDER BY created_at, id",
           documentId)) {
    EarlierLine& line = before.lines[row.get<std::string>(1)];
    // An empty product id marks the first movement seen of the line, so its lots are read once
    // however many movements it has.
    if (line.productId.empty()) line.lots = lineLots(ctx, row.get<std::string>(1)).keys;
    line.productId = row.get<std::string>(3);
    line.qty += row.get<std::int64_t>(2);
    for (const Row& part :
         ctx.db().all("SELECT partner_id, qty, unit_cost, rule_kind, rule_bp FROM stock_owner_move "
                      "WHERE movement_id = ?1 AND voided_at IS NULL ORDER BY rowid",
                      row.get<std::string>(0))) {
      line.parts.push_back({part.get<std::string>(0), part.get<std::int64_t>(1),
                            part.get<std::int64_t>(2), part.get<std::optional<std::string>>(3),
                            part.get<std::optional<std::int64_t>>(4)});
    }
  }
  return before;
}

// `movementIds[i]` must belong to `posting.moves[i]`, and the movements must already be in stock,
// because the on-hand figure below is worked backwards from the state after them.
void postDocumentOwners(data::OperationContext& ctx, const std::string& documentId,
                        const std::string& type, const inventory::StockPosting& posting,
                        const std::vector<std::string>& movementIds,
                        const std::map<std::string, EarlierLine>& earlier) {
  auto& db = ctx.db();
  for (std::size_t i = 0; i < posting.moves.size() && i < movementIds.size(); ++i) {
    const inventory::MovementInput& move = posting.moves[i];
    if (!move.documentLineId) continue;
    // On hand just before this movement: what the posting's own later movements of the
    // product have not yet added or taken.
    Quantity onHandBefore = inventory::onHandOf(ctx, move.productId);
    // Starts at this movement itself. With 2000 on hand after moves of -3000 and -5000, the first
    // sees 10000 before it and the second 7000.
    for (std::size_t j = i; j < posting.moves.size(); ++j) {
      if (posting.moves[j].productId == move.productId) onHandBefore -= posting.moves[j].qty;
    }
    auto line = db.get("SELECT partner_id, source_line_id FROM document_line WHERE id = ?1",
                       *move.documentLineId);
    const auto linePartner = line->get<std::optional<std::string>>(0);
    const auto sourceLineId = line->get<std::optional<std::string>>(1);
    const std::string& movementId = movementIds[i];

    if (move.qty > 0) {
      if (type == "sales_return") {
        // A return that names no sale line has no owners to trace, so its units stay with the shop
        // and no part is written.
        if (!sourceLineId) continue;
        const StillOut out = stillToComeBack(ctx, *sourceLineId, documentId);
        LineLots lots;
        // Left empty when stock does not follow lots, and then the plain return split below
        // applies.
        if (inventory::stockFollowsLots(ctx)) lots = lineLots(ctx, *move.documentLineId);
        const std::vector<OwnerShare> shares = lots.keys.empty()
                                                   ? splitReturn(move.qty, out.sold)
                                                   : splitReturnByLots(move.qty, lots, out.sold,
                                                                       out.shop);
        for (const OwnerShare& share : shares) {
          if (!share.ownerId) continue;
          // The lookup cannot miss: both splits name only partners from `out.sold`, and each of
          // those has a unit cost. The units come back at the cost they were sold at, not at
          // today's average.
          writePart(ctx, move.productId, *share.ownerId, movementId, share.qty,
                    out.unitCost.at(*share.ownerId), std::nullopt, move.occurredOn);
        }
      } else if (linePartner) {
        requirePartner(ctx, *linePartner);
        writePart(ctx, move.productId, *linePartner, movementId, move.qty,
                  move.unitCost.value_or(0), std::nullopt, move.occurredOn);
      }
      continue;
    }

    std::vector<OwnerShare> picks;
    std::vector<LinePart> earlierParts;
    if (type == "purchase_return") {
      // Without a partner on the line the picks stay empty, and postOut then charges the shop.
      if (linePartner) picks.push_back({linePartner, -move.qty});
    } else if (type == "invoice") {
      auto found = earlier.find(*move.documentLineId);
      // A line whose product was changed counts as new: its earlier owners, costs and rules belong
      // to the other product.
      const bool reposted = found != earlier.end() && found->second.productId == move.productId;
      LineLots lots;
      if (inventory::stockFollowsLots(ctx)) lots = lineLots(ctx, *move.documentLineId);
      BoundedPicks bounded(ctx, move.productId, onHandBefore);
      if (reposted) {
        // An edited invoice keeps the owners its line had, each as far as it still holds:
        // those that units of the line already came back to first, so its returns stay
        // within what it sold them.
        earlierParts = found->second.parts;
        for (const OwnerShare& back : cameBackTo(ctx, *move.documentLineId))
          bounded.add(back.ownerId, back.qty);
      }
      // Lots decide the owners of a new line, or of one whose lots were changed. If the lots are
      // the same as before, the owners the line already had take precedence.
      if (lots.owned && (!reposted || lots.keys != found->second.lots)) {
        for (const OwnerShare& lot : lots.owners) bounded.add(lot.ownerId, lot.qty);
      }
      if (reposted) {
        Quantity partnerQty = 0;
        for (const LinePart& part : earlierParts) partnerQty -= part.qty;
        // The line's earlier shop units are its quantity less the partners' parts, so -5000 with
        // parts of -2000 asks for 3000. They come before the partners' parts, so when a line
        // shrinks the partners' later picks are the ones left out.
        bounded.add(std::nullopt, -found->second.qty - partnerQty);
        for (const LinePart& part : earlierParts) bounded.add(part.partnerId, -part.qty);
      }
      picks = bounded.take();
    }
    // Units the picks do not cover are split by splitIssue in its usual order. Only an invoice is
    // posted as a sale, which makes its new parts carry the partner's rule.
    postOut(ctx, move.productId, movementId, move.qty, onHandBefore, move.occurredOn,
            std::move(picks), type == "invoice", type != "invoice", earlierParts);
  }
}

// Writes the owners of a movement made outside a document. Like postDocumentOwners it expects the
// movement, and any batch rows of it, to be recorded already.
void postMovementOwners(data::OperationContext& ctx, const std::string& movementId,
                        const std::string& productId, Quantity qty, Money unitCost,
                        const std::string& occurredOn,
                        const std::optional<std::string>& partnerId) {
  if (qty > 0) {
    // An archived partner holds nothing (archiving waits until its stock is gone), so no
    // stock is entered for one, as no stock is moved to one.
    auto enter = [&](const std::string& partner, Quantity units) {
      if (!ctx.db().get(
              "SELECT 1 FROM partner WHERE org_id = ?1 AND id = ?2 AND archived_at IS NULL",
              ctx.orgId(), partner)) {
        throw DomainError("partner.not_found", "This partner no longer exists.", partner);
      }
      writePart(ctx, productId, partner, movementId, units, unitCost, std::nullopt, occurredOn);
    };
    Quantity rest = qty;
    // When stock follows lots, units entered into a partner's batch are that partner's,
    // whoever the movement names.
    if (inventory::stockFollowsLots(ctx)) {
      for (const Row& row : ctx.db().all(
               "SELECT b.partner_id, sum(bm.qty) FROM stock_batch_move bm JOIN product_batch b ON "
               "b.id = bm.batch_id WHERE bm.movement_id = ?1 AND bm.qty > 0 AND b.partner_id IS "
               "NOT NULL GROUP BY b.partner_id ORDER BY min(bm.rowid)",
               movementId)) {
        // Capped by what is left, so the parts never add up to more than the movement even if its
        // batch rows do.
        const Quantity units = std::min(rest, row.get<std::int64_t>(1));
        if (units <= 0) continue;
        enter(row.get<std::string>(0), units);
        rest -= units;
      }
    }
    // The named partner gets only what no partner's batch claimed; without a name that remainder
    // is the shop's.
    if (rest > 0 && partnerId) enter(*partnerId, rest);
    return;
  }
  std::vector<OwnerShare> picks;
  if (partnerId) picks.push_back({partnerId, -qty});
  // The on-hand figure already includes this movement, so subtracting its negative quantity
  // restores the earlier state: 7000 less -3000 is 10000.
  postOut(ctx, productId, movementId, qty, inventory::onHandOf(ctx, productId) - qty, occurredOn,
          std::move(picks), false, true, {});
}

// Run after posting, against the picture ownersBefore took. It refuses only a shortage that is new
// or has grown, so an old negative holding does not block work that leaves it alone or improves
// it.
void checkOwnerShortfall(data::OperationContext& ctx, const OwnersBefore& before) {
  const bool negativeAllowed = inventory::allowsNegativeStock(ctx);
  for (const auto& [productId, partnersBefore] : before.partners) {
    // Called only while an error is being built, so a check that passes costs no product lookup.
    auto name = [&] {
      auto row = ctx.db().get("SELECT name FROM product WHERE id = ?1", productId);
      return row ? row->get<std::string>(0) : productId;
    };
    Quantity held = 0;
    for (const PartnerHolding& h : partnerHoldings(ctx, productId)) {
      held += h.available;
      auto was = partnersBefore.find(h.partnerId);
      const Quantity earlier = was == partnersBefore.end() ? 0 : was->second;
      // A partner who was at -1000 may end at -500 but not at -1500. This holds even where
      // negative stock is allowed, since that setting lets only the shop go below zero.
      if (h.available < 0 && h.available < earlier) {
        auto partner = ctx.db().get("SELECT name FROM partner WHERE id = ?1", h.partnerId);
        throw DomainError("partner.short", "Not enough stock of this owner.",
                          name() + ", " + (partner ? partner->get<std::string>(0) : h.partnerId));
      }
    }
    if (negativeAllowed) continue;
    const Quantity onHand = inventory::onHandOf(ctx, productId);
    const Quantity shop = onHand - held;
    auto was = before.shop.find(productId);
    const Quantity earlier = was == before.shop.end() ? 0 : was->second;
    // The last test passes a shortage that is only the product's own: on hand -2000 with no
    // partner stock puts the shop at -2000, no lower than the total. On hand 1000 with partners
    // holding 3000 also gives -2000, but there the shop has used partners' units, and it is
    // refused.
    if (shop < 0 && shop < earlier && shop < std::min<Quantity>(0, onHand)) {
      throw DomainError("partner.short", "Not enough stock of this owner.", name());
    }
  }
}

// Unit cost for stock changing hands between the shop and a partner: the giving side's average. A
// partner without a holding of the product gives 0.
Money moveCost(data::OperationContext& ctx, const std::string& productId,
               const std::string& partnerId, bool toPartner) {
  const std::vector<PartnerHolding> holdings = partnerHoldings(ctx, productId);
  if (!toPartner) {
    for (const PartnerHolding& h : holdings) {
      if (h.partnerId == partnerId) return averageUnitCost(h);
    }
    return 0;
  }
  const ShopValue shop = shopOnlyValue(ctx, productId);
  // With no shop stock to average, the product's overall average cost stands in and the division
  // by zero is avoided.
  if (shop.qty <= 0) return inventory::stockPosition(ctx, productId).avgCost;
  // Here the value is in money, not quantity × cost, so it is scaled up by 1000: 1800 for 3000
  // gives a unit cost of 600.
  return std::max<Money>(0, data::mulDiv(shop.value, 1000, shop.qty));
}

// Lists what a partner holds by product name. Products at exactly 0 are left out while negative
// ones are listed with a negative quantity. The stored value is divided by 1000 to become money,
// so 3000 at unit cost 600 is worth 1800.
std::vector<HeldProduct> productsHeldBy(data::OperationContext& ctx, const std::string& partnerId) {
  std::vector<HeldProduct> out;
  for (const Row& row :
       ctx.db().all("SELECT h.product_id, p.name, h.qty, h.value "
                    "FROM " + ownerHoldingsFrom(ctx.db()) + " h JOIN product p ON p.id = h.product_id "
                    "WHERE h.partner_id = ?1 AND h.moves > 0 AND h.qty <> 0 "
                    "ORDER BY p.name COLLATE vorn_name, h.product_id",
                    partnerId)) {
    out.push_back({row.get<std::string>(0), row.get<std::string>(1), row.get<std::int64_t>(2),
                   data::mulDiv(row.get<std::int64_t>(3), 1, 1000)});
  }
  return out;
}

}  // namespace vorn::areas::partner_stock
