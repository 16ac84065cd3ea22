// The owners of an invoice's units and what its sale made for each: read from the live
// owner parts of its sale movements and their costs in the stock ledger.
#include <algorithm>
#include <map>
#include <set>

#include "areas/inventory/services.hpp"
#include "areas/partner_stock/services.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::partner_stock {

using data::Money;
using data::Quantity;
using data::Row;
using nlohmann::json;

namespace {

// A partner's slot is its place by creation modulo this number, so the fifth partner shares slot 0
// with the first. The shop's marks carry -1 instead.
constexpr int kOwnerColours = 4;

// Costs are shown to whoever may see reports.
bool maySeeCosts(data::OperationContext& ctx) {
  // The permission check answers by throwing, so a DomainError here means "hide the figures" and
  // does not fail the whole request. Other exceptions still pass through.
  try {
    ctx.requirePermission("reports.view");
    return true;
  } catch (const data::DomainError&) {
    return false;
  }
}

struct PartnerPart {
  std::string partnerId;
  Quantity units = 0;  // leaving, above 0
  Money unitCost = 0;
  // These defaults stay for a part stored without a rule; for "full", shopKeeps gives the shop
  // nothing.
  std::string ruleKind = "full";
  std::int64_t ruleBp = 0;
};

// Filled in three passes by documentOwnership: the document line itself, then its sale movements
// with their costs, then the partners' parts.
struct SaleLine {
  std::string id;
  bool service = false;
  bool hasProduct = false;
  Quantity qty = 0;
  Money taxable = 0;
  Quantity moved = 0;  // units leaving through live sale movements
  Money cogs = 0;
  // Set as soon as one movement of the line has a cost row, so a line without any can be told from
  // one whose costs add up to 0.
  bool costKnown = false;
  std::vector<PartnerPart> parts;
};

}  // namespace

json documentOwnership(data::OperationContext& ctx, const std::string& documentId) {
  // The queries below go by document id alone, so this lookup is what ties the answer to the
  // caller's organisation. Anything but an issued invoice answers null.
  auto doc = ctx.db().get("SELECT type, status FROM document WHERE id = ?1 AND org_id = ?2",
                          documentId, ctx.orgId());
  if (!doc || doc->get<std::string>(0) != "invoice" || doc->get<std::string>(1) != "issued") {
    return nullptr;
  }

  std::vector<SaleLine> lines;
  std::map<std::string, std::size_t> lineAt;
  for (const Row& row :
       ctx.db().all("SELECT l.id, p.kind = 'service', l.product_id IS NOT NULL, l.qty, l.taxable "
                    "FROM document_line l LEFT JOIN product p ON p.id = l.product_id "
                    "WHERE l.document_id = ?1 ORDER BY l.line_no",
                    documentId)) {
    SaleLine line;
    line.id = row.get<std::string>(0);
    // A line without a product comes through the LEFT JOIN with a null kind and counts as no
    // service.
    line.service = !row.isNull(1) && row.get<bool>(1);
    line.hasProduct = row.get<bool>(2);
    line.qty = row.get<std::int64_t>(3);
    line.taxable = row.get<std::int64_t>(4);
    // Taken before the push, so it is the line's index. Indexes stay valid when the vector grows,
    // which pointers would not.
    lineAt[line.id] = lines.size();
    lines.push_back(std::move(line));
  }

  std::vector<std::string> products;
  for (const Row& row : ctx.db().all(
           "SELECT DISTINCT product_id FROM stock_movement WHERE document_id = ?1 AND kind = "
           "'sale' AND voided_at IS NULL",
           documentId)) {
    products.push_back(row.get<std::string>(0));
  }
  // An invoice with no live sale movement has no owners to show, so it answers null before any
  // permission or cost work.
  if (products.empty()) return nullptr;
  const bool figuresShown = maySeeCosts(ctx);
  // Has to come before the ledger's costs are read below, and is skipped when no figures will be
  // shown.
  if (figuresShown) inventory::refreshProducts(ctx, products);

  // Sale movements are stored negative, hence the minus. The LEFT JOIN keeps a movement that has
  // no cost row, so its units still count in `moved`.
  for (const Row& row :
       ctx.db().all("SELECT m.document_line_id, -m.qty, c.cogs FROM stock_movement m "
                    "LEFT JOIN stock_cost c ON c.movement_id = m.id "
                    "WHERE m.document_id = ?1 AND m.kind = 'sale' AND m.voided_at IS NULL "
                    "AND m.document_line_id IS NOT NULL",
                    documentId)) {
    auto at = lineAt.find(row.get<std::string>(0));
    if (at == lineAt.end()) continue;
    SaleLine& line = lines[at->second];
    line.moved += row.get<std::int64_t>(1);
    if (!row.isNull(2)) {
      line.cogs += row.get<std::int64_t>(2);
      line.costKnown = true;
    }
  }

  std::set<std::string> partnersOnDoc;
  for (const Row& row : ctx.db().all(
           "SELECT m.document_line_id, om.partner_id, -om.qty, om.unit_cost, om.rule_kind, "
           "om.rule_bp FROM stock_owner_move om JOIN stock_movement m ON m.id = om.movement_id "
           "WHERE m.document_id = ?1 AND m.kind = 'sale' AND m.voided_at IS NULL "
           "AND om.voided_at IS NULL ORDER BY om.rowid",
           documentId)) {
    auto at = lineAt.find(row.get<std::string>(0));
    if (at == lineAt.end()) continue;
    PartnerPart part{row.get<std::string>(1), row.get<std::int64_t>(2), row.get<std::int64_t>(3)};
    if (!row.isNull(4)) {
      part.ruleKind = row.get<std::string>(4);
      part.ruleBp = row.get<std::int64_t>(5);
    }
    partnersOnDoc.insert(part.partnerId);
    std::vector<PartnerPart>& parts = lines[at->second].parts;
    // A partner may have several parts on one line; their units are added up so that the line
    // shows one mark per partner.
    auto same = std::find_if(parts.begin(), parts.end(),
                             [&](const PartnerPart& p) { return p.partnerId == part.partnerId; });
    if (same == parts.end()) {
      parts.push_back(std::move(part));
    } else {
      same->units += part.units;
    }
  }

  // Names and colour slots of every partner of the shop, by creation.
  std::map<std::string, std::pair<std::string, int>> partners;
  // Slots are counted over all partners of the shop, not just those on this document, so a partner
  // keeps its colour from one invoice to the next.
  int place = 0;
  for (const Row& row : ctx.db().all(
           "SELECT id, name FROM partner WHERE org_id = ?1 ORDER BY created_at, id", ctx.orgId())) {
    partners[row.get<std::string>(0)] = {row.get<std::string>(1), place++ % kOwnerColours};
  }
  const auto nameOf = [&](const std::string& id) {
    auto found = partners.find(id);
    return found == partners.end() ? id : found->second.first;
  };
  const auto slotOf = [&](const std::string& id) {
    auto found = partners.find(id);
    return found == partners.end() ? 0 : found->second.second;
  };

  // The document's partners by name, for the card.
  std::vector<std::string> onDoc(partnersOnDoc.begin(), partnersOnDoc.end());
  // Equal names fall back to the id, which keeps the order the same on each read.
  std::sort(onDoc.begin(), onDoc.end(), [&](const std::string& a, const std::string& b) {
    const int byName = data::compareNames(nameOf(a), nameOf(b));
    return byName != 0 ? byName < 0 : a < b;
  });

  json owners = json::object();
  // With no partner involved `lines` stays an empty object; the figures are still worked out.
  if (!partnersOnDoc.empty()) {
    for (const SaleLine& line : lines) {
      if (line.moved <= 0) continue;
      json marks = json::array();
      Quantity partnerUnits = 0;
      for (const PartnerPart& part : line.parts) partnerUnits += part.units;
      // Shop units have no rows of their own and are what the partners' parts leave over: 5000
      // moved with 2000 from partners marks 3000 for the shop.
      if (line.moved > partnerUnits) {
        marks.push_back({{"ownerId", nullptr},
                         {"name", "Shop"},
                         {"slot", -1},
                         {"qty", line.moved - partnerUnits}});
      }
      for (const PartnerPart& part : line.parts) {
        marks.push_back({{"ownerId", part.partnerId},
                         {"name", nameOf(part.partnerId)},
                         {"slot", slotOf(part.partnerId)},
                         {"qty", part.units}});
      }
      owners[line.id] = std::move(marks);
    }
  }

  json figures = nullptr;
  if (figuresShown) {
    Money sales = 0;
    Money cost = 0;
    int costMissing = 0;
    // Each partner's profit: what its units' sale leaves it after the shop's share of the
    // rule, less what the units cost it. The shop's share is the rest of the sale's profit.
    std::map<std::string, Money> partnerProfit;
    for (const SaleLine& line : lines) {
      sales += line.taxable;
      cost += line.cogs;
      // A product line counts as missing its cost both when no cost row exists and when the cost
      // is 0 or less.
      if (line.hasProduct && !line.service && line.qty > 0 && (!line.costKnown || line.cogs <= 0)) {
        ++costMissing;
      }
      for (const PartnerPart& part : line.parts) {
        // The line's taxable amount is shared by quantity. For 9000 over 3000, a part of 1000
        // sells for 3000; at unit cost 1800 it cost 1800, a 1000 bp commission keeps 300, and the
        // partner's profit is 900.
        const Money sale = line.qty > 0 ? data::mulDiv(line.taxable, part.units, line.qty) : 0;
        const Money partCost = data::mulDiv(part.units, part.unitCost, 1000);
        const Money kept = shopKeeps(part.ruleKind, part.ruleBp, sale, partCost);
        partnerProfit[part.partnerId] += sale - kept - partCost;
      }
    }
    const Money profit = sales - cost;
    Money partnersTotal = 0;
    for (const auto& [id, amount] : partnerProfit) partnersTotal += amount;
    json shares = json::array();
    // The shop gets the remainder instead of a sum of its own, so the shares add up to the profit
    // exactly, with any rounding landing on the shop.
    shares.push_back({{"ownerId", nullptr}, {"name", "Shop"}, {"amount", profit - partnersTotal}});
    json partnerStock = json::array();
    for (const std::string& id : onDoc) {
      shares.push_back({{"ownerId", id}, {"name", nameOf(id)}, {"amount", partnerProfit[id]}});
      Money value = 0;
      // This is all the stock the partner holds now, over all products, not only those on the
      // invoice.
      for (const HeldProduct& held : productsHeldBy(ctx, id)) value += held.value;
      partnerStock.push_back({{"partnerId", id}, {"name", nameOf(id)}, {"value", value}});
    }
    // The margin is in basis points, so a profit of 900 on sales of 3000 gives 3000. It is null
    // when sales are 0, which also avoids dividing by zero.
    figures = {{"sales", sales},
               {"cost", cost},
               {"profit", profit},
               {"marginBp", sales != 0 ? json(data::mulDiv(profit, 10000, sales)) : json()},
               {"costMissing", costMissing},
               {"shares", shares},
               {"partnerStock", partnerStock}};
  }
  return {{"lines", owners}, {"figures", figures}};
}

}  // namespace vorn::areas::partner_stock
