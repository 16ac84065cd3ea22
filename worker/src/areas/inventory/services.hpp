// What other areas use of the inventory area: the stock ledger (stock_ledger.hpp: every stock
// write goes through postStock) and the stock reads: every inventory product's position on
// a date (the inventory views, the stock reports) and the products at or under their
// minimum stock (the low-stock page, the dashboard); batches and serial numbers (lots.hpp)
// and what issuing and cancelling a document does to them. Run on the data worker thread, on the
// context's database, inside the caller's transaction when there is one.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "areas/inventory/lots.hpp"
#include "areas/inventory/stock_ledger.hpp"
#include "data/database.hpp"

namespace vorn::areas::inventory {

// One inventory product and its position after its latest movement on or before a date.
struct InventoryRow {
  std::string productId;
  std::string name;
  std::string unit;
  data::Quantity onHand = 0;
  data::Money avgCost = 0;
  data::Money value = 0;
  data::Quantity minStock = 0;
  // Minimum stock above 0 and on hand at most the minimum.
  bool low = false;
};

struct InventoryPositions {
  std::vector<InventoryRow> rows;
  // Products whose costs could not be brought up to date: their rows are left out and
  // each is named here with its failure, so one bad history never hides the others.
  std::vector<CostFailure> costFailures;
};

// The products of the shop that track inventory and are not archived, by name (the
// worker's name rule, then id), each with its position as of `date` ("YYYY-MM-DD";
// "date.invalid" otherwise) after a refresh of the shop's cost cache. `lowOnly` keeps the
// low ones alone.
InventoryPositions stockPositionsAsOf(data::OperationContext& ctx, const std::string& date,
                                      bool lowOnly = false);

struct LowStockRow {
  std::string productId;
  std::string name;
  std::string unit;
  data::Quantity onHand = 0;  // sum of the live movements up to the date
  data::Quantity minStock = 0;
  std::optional<std::string> partnerId;  // the owner of a partner-owned product
};

struct LowStock {
  std::vector<LowStockRow> rows;
  int count = 0;
};

// SQL for the units on hand now of the product whose id is `productId` (a column or
// parameter of the caller's statement, such as "p.id"): the product's latest cost row, which
// the stock ledger keeps with every movement, or the sum of its live movements while its costs
// wait for a refresh. One index step a product, however long its history, once its costs are
// fresh.
std::string onHandNowSql(std::string_view productId);

// The products of the shop that track inventory, are not archived, have a minimum stock
// above 0 and whose live movements up to `date` sum to at most that minimum; by name.
LowStock lowStockProducts(data::OperationContext& ctx, const std::string& date);

// --- Adjustments and owners ----------------------------------------------------------------

// One stock change that no document causes: stock in at a cost (into a batch entry for a
// batch-tracked product) or stock out (with picked batches), owned by the shop or by a
// partner.
struct AdjustmentLine {
  std::string productId;
  data::Quantity qty = 0;  // signed: positive in, negative out
  std::optional<data::Money> unitCost;
  std::optional<std::string> note;
  std::optional<BatchEntry> entry;
  BatchPicks picks;
  bool allowExpired = false;
  std::optional<std::string> partnerId;
  std::string occurredOn;  // YYYY-MM-DD
};

// A line as the pages send it: {productId, qty, unitCost, note, batch: {entry} or {picks:
// [{batchId, qty}], allowExpired}, partnerId}; "stock.invalid_qty" for a quantity that is not
// a safe integer other than 0, "stock.missing_cost" for a cost that is not a safe integer
// of at least 0.
AdjustmentLine adjustmentLineOf(const nlohmann::json& line, const std::string& occurredOn);
// The same from a line read from the area's shape AdjustLine.
AdjustmentLine adjustmentLineOf(const AdjustLine& line, const std::string& occurredOn);

// Posts one adjustment movement with its batch and owner parts, then the serial and batch
// checks of the product and its cost refresh; answers the movement id. "date.invalid",
// "stock.invalid_qty", "stock.unknown_product", "stock.inventory_disabled",
// "product.variant_parent" (stock in to a product with live sizes or colours),
// "stock.missing_cost", "stock.insufficient", "money.not_integer", and the batch, serial and
// owner failures.
std::string postAdjustment(data::OperationContext& ctx, const AdjustmentLine& line);

// --- Owners of what adjustments and stock takes move --------------------------------------
// Who owns which units is the partner-stock area's, and that area uses this one, so this one
// cannot call it: it fills these hook points when a database is attached, and adjustments,
// stock takes and the views reach owners only through them.

// The owner parts of a movement that no document causes. Stock in goes to the named partner
// (none: the shop's own, nothing written) at `unitCost`; stock out comes from the named
// partner, or from the shop's own units when none is named. "partner.not_found",
// "partner.short", "partner.pick_exceeds".
struct OwnerPartsRequest {
  std::string movementId;
  std::string productId;
  data::Quantity qty = 0;     // signed, as the movement's
  data::Money unitCost = 0;   // stock in only
  std::string occurredOn;
  std::optional<std::string> partnerId;
};

// What a partner holds of a product, from its live owner moves: quantity and value in
// minor units.
struct PartnerHolding {
  std::string productId;
  std::string partnerId;
  std::string partnerName;
  data::Quantity qty = 0;
  data::Money value = 0;
};

struct OwnerHooks {
  void (*writeOwnerParts)(data::OperationContext& ctx, const OwnerPartsRequest& request) = nullptr;
  // Every holding other than 0 in the organization, by product id, then partner name.
  std::vector<PartnerHolding> (*partnerHoldings)(data::OperationContext& ctx) = nullptr;
};

// Called by the partner-stock area at every attach; the same functions each time.
void fillOwnerHooks(const OwnerHooks& hooks);

// Through the hooks; a std::logic_error when they were never filled (a fault of the build).
void writeOwnerParts(data::OperationContext& ctx, const OwnerPartsRequest& request);
std::vector<PartnerHolding> partnerHoldings(data::OperationContext& ctx);

// --- Documents: batches and serial numbers -----------------------------------------------

// Posts an issued document's movements (each naming its line) with their batch parts, by
// type: a purchase line enters its batch, a sales return goes back to the batches its
// source line took, a purchase return prefers the batches its purchase line received and
// may take expired stock, an invoice picks expiry first; each line's batch links are then
// rewritten with what it took. A purchase line posted again unchanged (`unchangedLines`,
// by line id, on the edit of an issued purchase) keeps the batch's owner as it is instead of
// being refused when it differs. "batch.*", "document.return_line_required".
PostedStock postDocumentMovements(data::OperationContext& ctx, const std::string& documentId,
                                  const std::string& type, const StockPosting& posting,
                                  const std::set<std::string>& unchangedLines = {});

// After the document is numbered and its stock posted: an invoice sells its lines' picked
// serials, a sales return takes them back, a purchase registers its lines' pending serials
// and a purchase return sends its serials back to the supplier. "serial.*".
void applySerialsOnIssue(data::OperationContext& ctx, const std::string& documentId);

// Cancelling an issued document ("Document cancelled") or taking it apart for an edit
// ("Document edited"): what applySerialsOnIssue did is undone; a purchase whose serial was
// sold or is at an installation site refuses ("serial.in_use").
void undoSerialsOnVoid(data::OperationContext& ctx, const std::string& documentId, const std::string& note);

// Editing an issued document. Before its lines are rewritten: an invoice's sold serials are
// remembered with their line and let go of it (they stay sold), a purchase's received
// serials are remembered, a return's serial effects are undone ("Document edited").
struct HeldSerials {
  std::string type;
  std::vector<std::pair<std::string, std::string>> serials;  // serial id, its line before the edit
};
HeldSerials holdSerialsForEdit(data::OperationContext& ctx, const std::string& documentId);

// A line of the edited document as written anew.
struct EditedLine {
  std::string lineId;
  std::optional<std::string> previousLineId;           // the stored line it continues
  std::optional<std::vector<std::string>> serialIds;   // picked serials (invoice); absent: as linked
  std::optional<std::vector<std::string>> serials;     // typed serials (purchase); absent: kept
};
// After the lines are written: a purchase's typed serials are kept, registered or voided
// ("Removed from the purchase on edit"; "serial.in_use" for one sold or at a site); an
// invoice's picks are sold again, newly sold, or back in stock ("Removed from the invoice
// on edit"); a return is issued again. The caller then posts the stock and runs
// checkDocumentLots.
void reapplySerialsAfterEdit(data::OperationContext& ctx, const std::string& documentId, const HeldSerials& held,
                             const std::vector<EditedLine>& lines);

// The balance checks of batches and serials over the products of a stock-moving document's
// lines (invoices, purchases and their returns; nothing for other types), run
// last by every write that moves a document's stock.
void checkDocumentLots(data::OperationContext& ctx, const std::string& documentId);

}  // namespace vorn::areas::inventory
