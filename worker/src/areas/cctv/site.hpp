// A CCTV project and what stands at its site: the project row, its items, its moves, and the
// quantities, batches, owner portions and serial numbers each item has at the site, netted
// over the moves that are not undone. Every operation of the area reads projects through
// here, and every write of site stock (send, return, undo, completion, cancellation, the
// invoice hooks and the reconciliation after a sync) goes through the posting functions
// below, so the stock ledger and the site agree. Runs on the data worker thread, inside the
// caller's transaction.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/money.hpp"
#include "data/operation_context.hpp"
#include "data/qty.hpp"

namespace vorn::areas::cctv {

using data::Money;
using data::Quantity;

struct Project {
  std::string id;
  std::string number;
  std::string name;
  std::string partyId;
  std::string status;  // open, at_site, completed, void
  std::optional<std::string> invoiceId;
  std::optional<std::string> completedOn;
  std::int64_t version = 0;
};

struct Item {
  std::string id;
  int position = 0;
  std::string productId;
  std::string description;
  std::optional<std::string> unit;
  Quantity qty = 0;
  Money rate = 0;
  std::optional<std::string> discountKind;
  std::int64_t discountValue = 0;
  nlohmann::json taxIds = nlohmann::json::array();
  nlohmann::json serialPicks = nlohmann::json::array();
  std::optional<std::int64_t> warrantyValue;
  std::optional<std::string> warrantyUnit;
  bool service = false;
  std::optional<std::string> technicianId;
  std::optional<std::string> commissionKind;
  std::int64_t commissionValue = 0;
  std::optional<std::string> remainingNote;
  // Of the product, read with the item.
  bool inventory = false;
  bool trackSerials = false;
  bool allowFraction = true;
  bool batchTracked = false;
};

struct BatchPart {
  std::optional<std::string> batchId;  // none: stock without a batch
  Quantity qty = 0;
};
struct OwnerPart {
  std::string partnerId;
  Quantity qty = 0;
  Money unitCost = 0;
};

struct Move {
  std::string id;
  std::string itemId;
  std::string entryId;
  std::string kind;  // send or return
  Quantity qty = 0;
  std::vector<BatchPart> batches;
  std::vector<OwnerPart> owners;
  std::vector<std::string> serialIds;
  std::optional<Money> unitCost;
  bool noStock = false;
  std::string occurredOn;
  std::optional<std::string> note;
  std::int64_t createdAt = 0;
  bool voided = false;
};

// What one item has at the site from its moves that are not undone.
struct Site {
  Quantity sent = 0;
  Quantity returned = 0;
  Quantity atSite() const { return sent - returned; }
  std::vector<BatchPart> batches;  // netted, in the order first sent, cut to what is at the site
  std::vector<OwnerPart> owners;   // netted, in the order first sent
  std::vector<std::string> serialIds;  // with a positive count, at most one per whole unit
  std::optional<std::string> firstSendOn;
  bool tookStock = false;  // a live send moved stock
  Money averageSendCost = 0;
};

// "cctv.not_found" for a project of another shop or one that does not exist.
Project loadProject(data::OperationContext& ctx, const std::string& id);
std::vector<Item> loadItems(data::OperationContext& ctx, const std::string& projectId);
// Every move of the project (undone ones too), in creation order.
std::vector<Move> loadMoves(data::OperationContext& ctx, const std::string& projectId);
Site siteOf(const std::vector<Move>& moves, const std::string& itemId);

// The project's live invoices: issued, not deleted invoices recorded on it or named by one of
// its "completed" history entries; the recorded one first.
std::vector<std::string> liveInvoices(data::OperationContext& ctx, const Project& project);
// Open or at the site, never cancelled ("cctv.locked") and without a live invoice
// ("cctv.has_invoice").
void requireChangeable(data::OperationContext& ctx, const Project& project);
// at_site with a move that is not undone, else open.
std::string statusByMoves(data::OperationContext& ctx, const std::string& projectId);

// Appends one history entry.
void addEvent(data::OperationContext& ctx, const std::string& projectId, const std::string& kind,
              const std::optional<std::string>& documentId = std::nullopt,
              const std::optional<std::string>& note = std::nullopt,
              const std::optional<nlohmann::json>& moves = std::nullopt);
// Sets the status (and raises the version).
void setStatus(data::OperationContext& ctx, const std::string& projectId, const std::string& status);

// --- Site stock ----------------------------------------------------------------------------

// Writes the stock movement of a move (send: out, return: in at its unit cost) with its
// batch and owner parts, as recorded in the move, and answers the movement id. `suffix`
// follows the note. Refusals are the stock ledger's.
std::string postMoveStock(data::OperationContext& ctx, const Project& project, const Item& item,
                          const Move& move, const std::string& suffix = "");
// Voids every live stock movement of these moves.
void voidMoveStock(data::OperationContext& ctx, const std::vector<std::string>& moveIds);
// The live stock movements of one move.
std::vector<std::string> liveMovementsOf(data::OperationContext& ctx, const std::string& moveId);

// Serial numbers: placed at the project's site (void, linked; history "adjusted_out") or
// back in stock (history "returned"); the note is the project number, a space and `what`.
void serialToSite(data::OperationContext& ctx, const Project& project, const std::string& serialId,
                  const std::string& what, const std::string& on);
void serialToStock(data::OperationContext& ctx, const Project& project, const std::string& serialId,
                   const std::string& what, const std::string& on);

// The balance checks of batches and serials over these products, after a site write.
void checkLots(data::OperationContext& ctx, const std::set<std::string>& productIds);

// The move's parts as stored in its JSON column.
nlohmann::json partsJson(const Move& move);

// --- Billing -------------------------------------------------------------------------------

struct BillLine {
  const Item* item = nullptr;
  Quantity qty = 0;
  Money discount = 0;  // the amount discount prorated, or the percent's amount
  Money amount = 0;    // qty × rate
  Quantity leftOver = 0;  // the remaining quantity still at the site
  std::vector<std::string> serialIds;
  std::vector<BatchPart> batches;
  std::vector<OwnerPart> owners;
};
struct Billing {
  std::vector<BillLine> lines;
  std::vector<const Item*> notSent;
};
// What completion invoices: services at their plan, other items at what is at the site (or
// at the plan when the project has no live move at all); items billed at 0 are left out.
Billing billingOf(const std::vector<Item>& items, const std::vector<Move>& moves);
// The quantity a remaining-quantity note still counts for (capped, less later returns).
std::optional<Quantity> remainingOf(const Item& item, const std::vector<Move>& moves);

}  // namespace vorn::areas::cctv
