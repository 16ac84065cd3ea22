// Who owns the shop's stock. The stock count stays the one number of the stock ledger; the
// owner moves (stock_owner_move, append-only, voided with their movement by a schema
// trigger) say which of those units belong to partners. Everything not held by a partner
// is the shop's. Other areas reach owners only through this header: the document posting
// writes each stock movement's owner parts and ends with the shortage check, the partner
// account reads the parts. Runs on the data worker thread, on the context's database,
// inside the caller's transaction.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "areas/inventory/services.hpp"
#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::partner_stock {

// One partner's live owner moves of one product.
struct PartnerHolding {
  std::string partnerId;
  data::Quantity available = 0;
  // Σ qty × unit cost: thousandths of a unit times minor units.
  std::int64_t value = 0;
  std::string since;  // the earliest occurred_on
};

// Every partner with live moves of the product, by `since` then partner id.
std::vector<PartnerHolding> partnerHoldings(data::OperationContext& ctx,
                                            const std::string& productId);
// value ÷ available, rounded and never below 0, when available is above 0; else 0.
data::Money averageUnitCost(const PartnerHolding& holding);
// The product's on hand minus every partner's holding.
data::Quantity shopHolding(data::OperationContext& ctx, const std::string& productId);

// A share of a split: the owner (none: the shop) and its quantity.
struct OwnerShare {
  std::optional<std::string> ownerId;
  data::Quantity qty = 0;
  bool operator==(const OwnerShare&) const = default;
};

struct IssueSplit {
  data::Quantity qty = 0;            // leaving, above 0
  data::Quantity shopAvailable = 0;  // the shop's holding before the movement
  std::vector<PartnerHolding> partners;
  std::vector<OwnerShare> picks;  // explicit picks, in order
  bool negativeAllowed = false;
  // A pick the caller made for the shop on its own (a non-sale without owner): its
  // shortage is a shortage of stock ("partner.short"), not a pick the user made.
  bool shopPickIsDefault = false;
};

// Picks, then the shop, then partners oldest `since` first (ties by id); what is left goes
// to the shop when negative stock is allowed. Shares in the order first taken.
// "partner.pick_exceeds", "partner.short".
std::vector<OwnerShare> splitIssue(const IssueSplit& split);

// A return of `qty`: the partners of `sold` (in the order of the sale, each with what it
// still has to get back) from the last one taken, each up to its part; the rest to the shop.
std::vector<OwnerShare> splitReturn(data::Quantity qty, const std::vector<OwnerShare>& sold);

// A live owner part of a document line's movement, as a re-post reuses it.
struct LinePart {
  std::string partnerId;
  data::Quantity qty = 0;  // signed as stored
  data::Money unitCost = 0;
  std::optional<std::string> ruleKind;
  std::optional<std::int64_t> ruleBp;
};

struct EarlierLine {
  std::string productId;
  data::Quantity qty = 0;  // the live movement's quantity, signed
  std::vector<LinePart> parts;
  // The serial numbers and batch links the line named, to tell whether an edit changed them.
  std::set<std::string> lots;
};

// Holdings before a change of documents, and the parts of the document's lines.
struct OwnersBefore {
  std::map<std::string, std::map<std::string, data::Quantity>>
      partners;  // product -> partner -> qty
  std::map<std::string, data::Quantity> shop;
  std::map<std::string, EarlierLine> lines;  // by document line id
};

// Taken before a document's stock is posted, voided or re-posted.
OwnersBefore ownersBefore(data::OperationContext& ctx, const std::string& documentId,
                          const std::vector<std::string>& productIds);

// Writes the owner parts of a document's movements just posted (movement i of `posting`
// is movementIds[i]): a purchase to its line's partner (or the shop), a purchase return
// from it, a sales return back to the owners of the returned sale line, an invoice from
// the shop and then partners oldest first. When stock follows lots, an invoice line takes
// first from the owners of its serial numbers and batches (partners' before the shop's)
// and a return gives their units back to those owners first. An edited invoice keeps its
// owners as far as they still hold the units: first those to whom units of the line
// already came back, then (when its lots changed) the lots' owners, then the earlier
// owners, with the earlier parts' costs and rules. "partner.*".
void postDocumentOwners(data::OperationContext& ctx, const std::string& documentId,
                        const std::string& type, const inventory::StockPosting& posting,
                        const std::vector<std::string>& movementIds,
                        const std::map<std::string, EarlierLine>& earlier = {});

// Owner parts of a single movement outside documents (opening stock, adjustments): stock in
// goes to `partnerId` (none: the shop) at `unitCost`; stock out comes from that owner, or
// from the shop when none is named.
void postMovementOwners(data::OperationContext& ctx, const std::string& movementId,
                        const std::string& productId, data::Quantity qty, data::Money unitCost,
                        const std::string& occurredOn, const std::optional<std::string>& partnerId);

// After the change: a partner below 0 and lower than before, or the shop below
// min(0, on hand) and lower than before without negative stock, is "partner.short" (detail:
// the product's name, and the partner's).
void checkOwnerShortfall(data::OperationContext& ctx, const OwnersBefore& before);

// The share rule on a sale amount and its cost: what the shop keeps.
data::Money shopKeeps(const std::string& ruleKind, std::int64_t ruleBp, data::Money sale,
                      data::Money cost);

// The share rule a partner's units were sold under on a sale line (its first part there,
// live ones first); "full" 0 when none. A return of the line is valued with it.
std::pair<std::string, std::int64_t> saleRuleOn(data::OperationContext& ctx,
                                                const std::string& saleLineId,
                                                const std::string& partnerId);

// The rows of the Partner Sales report for the issued invoices and sales returns dated in
// [from, to]: per partner (or per partner and product), the units sold (returns negative),
// their sale value from the lines' taxable amounts, what is due to the partner and what the
// shop keeps. Rows with every figure 0 are left out; by partner name (case ignored), then id.
struct PartnerSalesRow {
  std::string partnerId;
  std::string partnerName;
  std::optional<std::string> productId;  // by product only
  std::string productName;
  std::string unit;
  data::Quantity qty = 0;
  data::Money sales = 0;
  data::Money due = 0;
  data::Money shopShare = 0;
};
std::vector<PartnerSalesRow> partnerSalesRows(data::OperationContext& ctx, const std::string& from,
                                              const std::string& to, bool byProduct);

// The shop's own quantity and value of a product (up to a date when given), replayed from
// its costed movements less their partner parts, with the transfers in between: partner
// goods never count in the shop's stock value. Sales leave at the shop's average; a sales
// return comes back at the value the shop's part of the sale left at.
struct ShopValue {
  data::Quantity qty = 0;
  data::Money value = 0;
};
ShopValue shopOnlyValue(data::OperationContext& ctx, const std::string& productId,
                        const std::optional<std::string>& upTo = std::nullopt);

// The unit cost of a move: to the partner, the shop's own value per unit (shopOnlyValue;
// the product's average cost when the shop holds none); back, the partner's average unit cost.
data::Money moveCost(data::OperationContext& ctx, const std::string& productId,
                     const std::string& partnerId, bool toPartner);

// The products a partner holds (quantity other than 0), with quantity and value.
struct HeldProduct {
  std::string productId;
  std::string name;
  data::Quantity qty = 0;
  data::Money value = 0;
};
std::vector<HeldProduct> productsHeldBy(data::OperationContext& ctx, const std::string& partnerId);

// Who a sale's units came from, and what the sale made and for whom: the owner column and
// the "Profit and partner stock" card of a document's page. For an issued invoice with
// stock lines:
//   {"lines": {<line id>: [{"ownerId": null|id, "name": "Shop"|partner, "slot": -1|0..3,
//              "qty"}]}   (only when a partner holds part of some line; shop first, then
//              partners in the order their parts were taken),
//    "figures": null, or {"sales", "cost", "profit", "marginBp" (null without sales),
//              "costMissing", "shares": [{"ownerId", "name", "amount"}],
//              "partnerStock": [{"partnerId", "name", "value"}]}}
// and null for any other document. Figures are only given to whoever may see reports, as
// they show costs. A partner's slot is its place among the shop's partners by creation,
// modulo the four owner colours.
nlohmann::json documentOwnership(data::OperationContext& ctx, const std::string& documentId);

}  // namespace vorn::areas::partner_stock
