// The stock ledger: the ONE function every stock write goes through (postStock: new
// movements and voids, the issue check of outs, then the cost cache of the products it
// touched), the cost cache refresh with its dirty marks, and the stock position of a
// product. Runs on the data worker thread, on the context's database, inside the caller's
// transaction when there is one (each pass and each product opens a savepoint).
//
// A dirty product's refresh continues from its cache row just before the earliest
// movement written, voided or removed since its last refresh (TEMP triggers of the
// connection keep that point), where on hand was at least 0: a sale posted as the newest
// movement replays that one movement, a back-dated one replays from its date. A product
// with no such point (changed where this connection did not watch, or under another
// method) is replayed from its first movement. A change of the shop's valuation method
// rebuilds the whole shop in one transaction: one ordered read of every live movement, the
// cache rows written anew with the indexes that do not follow that order dropped and made
// again, under a larger page cache.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "areas/inventory/costing.hpp"
#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::inventory {

// The replay version the cost cache rows are made with; a shop whose meta row carries
// another version is rebuilt at the next read.
inline constexpr int kCostVersion = 3;
// Dirty products refreshed per transaction when a whole shop is brought up to date.
inline constexpr int kRefreshPassSize = 300;

struct MovementInput {
  std::string productId;
  std::string kind;  // opening, sale, purchase, sale_return, purchase_return, adjustment, stock_take
  data::Quantity qty = 0;  // signed: positive in, negative out
  std::optional<data::Money> unitCost;  // required for a stock-in
  std::string occurredOn;               // YYYY-MM-DD
  std::optional<std::string> documentId;
  std::optional<std::string> documentLineId;
  std::optional<std::string> note;
  std::optional<std::string> cctvMoveId;
};

struct StockPosting {
  // Movements to void first (a correction voids and writes anew).
  std::vector<std::string> voids;
  std::vector<MovementInput> moves;
  // Outs are checked against on hand unless the shop allows negative stock.
  bool checkIssue = true;
  // The voided movements let go of their document lines, so that an issued document being
  // edited may delete the lines it drops.
  bool unlinkVoidedLines = false;
};

// A product whose cost replay failed: it stays dirty, its rows untouched, and it is
// refreshed again at the next read.
struct CostFailure {
  std::string productId;
  std::string code;
  std::string message;
};

struct PostedStock {
  std::vector<std::string> movementIds;  // in the order of `moves`
  std::vector<CostFailure> costFailures;
};

// Voids and writes the movements, then refreshes the cost cache of every product touched.
// Failures: "stock.unknown_product", "stock.inventory_disabled", "stock.invalid_qty",
// "stock.missing_cost", "stock.insufficient", "date.invalid", "ledger.append_only" (a void
// of a movement already voided or of another shop).
PostedStock postStock(data::OperationContext& ctx, const StockPosting& posting);

struct Position {
  data::Quantity onHand = 0;
  data::Money avgCost = 0;
  data::Money value = 0;
};

struct CostRefresh {
  int refreshed = 0;
  std::vector<CostFailure> failures;
};

// While one is open, the shop's settings the ledger reads (valuation method, negative stock,
// whether stock follows lots), whether its cost cache was built under that method, the
// product rows asked for and each product's on hand are read once, not for every line:
// issuing a document asks them line by line and writes none of them but the ledger, whose
// postings drop the on hand of the products they write. Scopes nest; what they hold goes
// when the outermost ends. Nothing that writes the shop's settings or its products runs
// inside one.
class SettingsScope {
 public:
  explicit SettingsScope(data::OperationContext& ctx);
  ~SettingsScope();
  SettingsScope(const SettingsScope&) = delete;
  SettingsScope& operator=(const SettingsScope&) = delete;

 private:
  data::OperationContext& ctx_;
};

// The number of the outermost SettingsScope open now, new for each; 0 when none is open.
// Another area holding reads as long as a scope keeps them starts afresh when it changes.
std::uint64_t settingsScopeNumber(data::OperationContext& ctx);

// A product of the shop, every column: inside an open SettingsScope read once per product
// (issuing reads the same products at every step and writes none of them). None when the
// shop has no such product.
std::optional<data::Row> productRow(data::OperationContext& ctx, const std::string& productId);
// Whether the product is the parent of a size or colour that is not archived; held as the
// product row is.
bool hasLiveVariants(data::OperationContext& ctx, const std::string& productId);

// The shop's valuation method from its settings (average when unset or unknown).
CostMethod shopCostMethod(data::OperationContext& ctx);
bool allowsNegativeStock(data::OperationContext& ctx);
// Sum of the live movements of a product.
data::Quantity onHandOf(data::OperationContext& ctx, const std::string& productId);

// Brings the shop's cost cache up to date: a missing or stale meta row (another version
// or another method than the settings) rebuilds the whole shop at once; otherwise the
// given product alone (when it is dirty), or every dirty product in passes.
CostRefresh refreshCosts(data::OperationContext& ctx,
                         const std::optional<std::string>& productId = std::nullopt);

// Refreshes exactly these products of the shop (writers call it for what they touched);
// under a stale meta row the whole shop is rebuilt and only these products' failures are
// answered.
CostRefresh refreshProducts(data::OperationContext& ctx, const std::vector<std::string>& productIds);

// The product's position after its latest movement (on or before `date` when given),
// refreshing it first; all 0 when it has no movement or does not exist. A product whose
// replay fails raises that failure's key, naming the product.
Position stockPosition(data::OperationContext& ctx, const std::string& productId,
                       const std::optional<std::string>& date = std::nullopt);

}  // namespace vorn::areas::inventory
