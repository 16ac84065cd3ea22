// Batches and serial numbers: what keeps them in step with the stock ledger. Every write
// that moves a tracked product's stock writes its batch parts and serial changes here, in
// the caller's transaction, and ends with the balance checks, so a posting that would
// leave batches or serials out of step with on hand is refused whole. Runs on the data
// worker thread, on the context's database.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "areas/inventory/shapes.generated.hpp"
#include "areas/inventory/stock_ledger.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::inventory {

// --- Texts -------------------------------------------------------------------------------

// A batch number or serial as stored: every run of white space one space, ends trimmed.
std::string foldCodeText(std::string_view text);
// The key two codes are equal by: the folded text in lower case.
std::string codeKey(std::string_view folded);
// The folded serial; "serial.empty", "serial.too_long" (over 64 characters).
std::string foldSerial(std::string_view text);

// The operation's local calendar day (the worker's clock, the PC's time zone).
std::string todayOf(data::OperationContext& ctx);

// --- Batches -----------------------------------------------------------------------------

// A batch named by id, or by number (made when new) with its dates: the area's shape
// BatchEntry (shapes.generated.hpp). From JSON not checked against it, {batchId} or
// {batchNo, expiryOn, madeOn}, a value of another type taken as absent.
BatchEntry batchEntryOf(const nlohmann::json& entry);

// Tracks inventory and its batch mode is not off.
bool isBatchTracked(data::OperationContext& ctx, const std::string& productId);

// Who owns the stock entered into a batch when stock follows lots (none: the shop);
// `strict` is a new stock-in.
struct BatchOwner {
  std::optional<std::string> partnerId;
  bool strict = false;
};

// The shop's `partnerFollowsLots` setting: batches and serial numbers bought for a partner
// stay that partner's when they are sold or come back.
bool stockFollowsLots(data::OperationContext& ctx);

// The batch the entry names, made when it is new: "batch.unknown_product",
// "batch.wrong_product", "batch.required", "batch.too_long", "date.invalid",
// "batch.made_after_expiry", "batch.expiry_conflict", "batch.expiry_required",
// "partner.batch_owner".
std::string enterBatch(data::OperationContext& ctx, const std::string& productId,
                       const BatchEntry& entry, const std::optional<std::string>& receivedOn,
                       const std::optional<data::Money>& cost,
                       const std::optional<BatchOwner>& owner = std::nullopt);

// One batch of a product as the picks see it.
struct BatchStock {
  std::string id;
  std::string batchNo;
  std::optional<std::string> expiryOn;
  std::optional<std::string> receivedOn;
  data::Quantity qty = 0;
};

// What one batch (or, without an id, the stock without a batch) gives or takes.
struct BatchTake {
  std::optional<std::string> batchId;
  data::Quantity qty = 0;
  bool operator==(const BatchTake&) const = default;
};

using BatchPicks = std::vector<std::pair<std::string, data::Quantity>>;

enum class ExpiredRule { kBlock, kWarn };

struct PickRequest {
  data::Quantity qty = 0;
  std::vector<BatchStock> batches;  // the product's batches, in any order
  data::Quantity unbatched = 0;     // stock without a batch before this movement
  BatchPicks picks;                 // batches the user picked, with quantities
  std::vector<std::string> preferred;
  std::string date;  // a batch expiring before it is expired
  ExpiredRule expired = ExpiredRule::kWarn;
  bool negativeAllowed = false;
};

// Stock leaving: picks, preferred batches, the batches that have not expired in batch
// order, stock without a batch, then (under warn) expired batches. One entry per batch in
// the order first taken. "stock.invalid_qty", "batch.not_found", "batch.expired",
// "batch.pick_exceeds", "batch.expired_only", "batch.short".
std::vector<BatchTake> pickBatches(const PickRequest& request);

// Stock coming back on a return: picks first, then what the source line took (in the
// order given, stock without a batch as the entry without id). "stock.invalid_qty",
// "batch.return_exceeds".
std::vector<BatchTake> returnPick(data::Quantity qty, const std::vector<BatchTake>& took,
                                  const BatchPicks& picks);

// How the parts of one movement are chosen.
struct BatchPartsRequest {
  std::optional<BatchEntry> entry;       // a stock-in into this batch
  std::optional<data::Money> entryCost;  // its cost, for a new batch
  std::optional<BatchOwner> owner;
  std::optional<std::vector<BatchTake>> returnOf;  // a return: what the source line took
  BatchPicks picks;
  std::vector<std::string> preferred;
  bool expiredAllowed = false;
  std::optional<std::string> note;
};

// Writes the batch parts of one movement already posted (its quantity signed) and answers
// them; nothing for a product that is not batch tracked, where an entry or a pick gives
// "batch.not_tracked". `unbatchedBefore` is the product's stock without a batch before
// this movement.
std::vector<BatchTake> writeBatchParts(data::OperationContext& ctx, const std::string& productId,
                                       const std::string& movementId, data::Quantity qty,
                                       const std::string& date, data::Quantity unbatchedBefore,
                                       const BatchPartsRequest& request);

// Stock without a batch of a product: on hand minus its batches.
data::Quantity unbatchedOf(data::OperationContext& ctx, const std::string& productId);

// Unless the shop allows negative stock: no batch below 0, and no stock without a batch
// below the smaller of 0 and on hand ("batch.in_use").
void checkBatchBalances(data::OperationContext& ctx, const std::vector<std::string>& productIds);

// Posts the movements and the batch parts of each in one go: the parts of movement i are
// chosen with the stock without a batch as it stood just before it. Answers the movement
// ids and each movement's parts. The balance checks are the caller's, once it has done
// everything else of its write.
struct LotPosting {
  PostedStock posted;
  std::vector<std::vector<BatchTake>> parts;
};
LotPosting postStockWithBatches(data::OperationContext& ctx, const StockPosting& posting,
                                const std::vector<BatchPartsRequest>& requests);

// Switching tracking off: every batch with stock is brought to 0 by an assign part dated
// today on the local calendar.
void emptyBatches(data::OperationContext& ctx, const std::string& productId);

// --- Serials -----------------------------------------------------------------------------

struct SerialRegistration {
  std::string source = "manual";  // purchase, opening, manual, import
  std::optional<std::string> sourceLineId;
  std::string receivedOn;
  std::optional<std::string> documentId;
  std::optional<std::string> partyId;
  std::optional<std::string> note;
  std::optional<std::string> partnerId;  // the owner, when stock follows lots
  bool refuseDuplicates = false;
  bool capToStock = false;
};

struct RegisteredSerials {
  std::vector<std::string> added;       // ids, new and revived, in the order typed
  std::vector<std::string> duplicates;  // folded texts
};

// "serial.unknown_product", "serial.not_tracked", "serial.empty", "serial.too_long",
// "serial.duplicate" (when refused), "serial.exceeds_stock" (when capped).
RegisteredSerials registerSerials(data::OperationContext& ctx, const std::string& productId,
                                  const std::vector<std::string>& texts,
                                  const SerialRegistration& how);

// For every serial-tracked product among these that tracks inventory, the serials in stock
// must be covered by on hand ("serial.required").
void checkSerialCounts(data::OperationContext& ctx, const std::vector<std::string>& productIds);

// Appends one event to a serial's history.
void serialEvent(data::OperationContext& ctx, const std::string& serialId, const std::string& kind,
                 const std::string& occurredOn, const std::optional<std::string>& note,
                 const std::optional<std::string>& documentId = std::nullopt,
                 const std::optional<std::string>& lineId = std::nullopt,
                 const std::optional<std::string>& partyId = std::nullopt);

// --- Stock adjustments of the batch and serial commands -----------------------------------

// One adjustment movement dated today with its batch parts, then the balance checks of the
// product. A stock-in needs `unitCost`; its quantity × cost must be a safe amount
// ("money.not_integer").
std::string postLotAdjustment(data::OperationContext& ctx, const std::string& productId,
                              data::Quantity qty, const std::optional<data::Money>& unitCost,
                              const std::optional<std::string>& note, const BatchPartsRequest& parts);

}  // namespace vorn::areas::inventory
