// A stock take: counted quantities replace the ledger's, per product or per batch. Each
// count is compared with the stock as it stood at the end of the count's date, so a count
// entered a few days late corrects that day and leaves the sales since on top of it; a
// later sale that the count leaves without stock refuses the whole take (the issue check,
// the batch balances). A count dated after today cannot have been made and is refused.
#include <map>

#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "areas/inventory/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::inventory {

using data::DomainError;
using data::Quantity;
using nlohmann::json;

namespace {

constexpr Quantity kCountMax = 9007199254740991;

Quantity countedQty(const std::optional<Quantity>& counted) {
  if (!counted || *counted < 0 || *counted > kCountMax) {
    throw DomainError("stock.invalid_qty",
                      "A counted quantity is a whole number of thousandths, 0 or more");
  }
  return *counted;
}

// One batch's (or, without an id, the stock without a batch's) change.
struct BatchDifference {
  std::optional<std::string> batchId;
  Quantity diff = 0;
};

struct CountPlan {
  std::string productId;
  Quantity diff = 0;
  std::optional<data::Money> unitCost;
  std::optional<std::string> note;
  std::optional<std::string> partnerId;
  bool batchCounts = false;
  std::vector<BatchDifference> batches;
};

Quantity onHandOn(data::Database& db, const char* sql, const std::string& id,
                  const std::string& date) {
  return db.get(sql, id, date)->get<std::int64_t>(0);
}

CountPlan planCount(data::OperationContext& ctx, const StockCount& count, const std::string& date) {
  data::Database& db = ctx.db();
  CountPlan plan;
  plan.productId = count.productId;
  plan.note = storedNote(count.note);
  plan.partnerId = count.partnerId;
  if (plan.partnerId && plan.partnerId->empty()) plan.partnerId.reset();
  auto product = db.get("SELECT inventory_enabled FROM product WHERE org_id = ?1 AND id = ?2",
                        ctx.orgId(), plan.productId);
  if (!product)
    throw DomainError("stock.unknown_product", "This product could not be found.", plan.productId);
  if (!product->get<bool>(0)) {
    throw DomainError("stock.inventory_disabled", "This product does not track inventory.",
                      plan.productId);
  }
  const Quantity onHand =
      onHandOn(db,
               "SELECT coalesce(sum(qty), 0) FROM stock_movement WHERE product_id = ?1 "
               "AND voided_at IS NULL AND occurred_on <= ?2",
               plan.productId, date);
  const std::vector<StockCountBatchesItem> batchCounts = count.batches.value_or(std::vector<StockCountBatchesItem>{});
  Quantity total = 0;
  if (!batchCounts.empty()) {
    if (!isBatchTracked(ctx, plan.productId))
      throw DomainError("batch.not_tracked", "product is not tracked by batch");
    plan.batchCounts = true;
    // Every batch of the product as it stood at the end of the date.
    std::map<std::string, Quantity> held;
    Quantity inBatches = 0;
    for (const data::Row& row : db.all("SELECT b.id, (SELECT coalesce(sum(m.qty), 0) FROM "
                                       "stock_batch_move m WHERE m.batch_id = b.id "
                                       "AND m.voided_at IS NULL AND m.occurred_on <= ?2) FROM "
                                       "product_batch b WHERE b.product_id = ?1",
                                       plan.productId, date)) {
      held[row.get<std::string>(0)] = row.get<std::int64_t>(1);
      inBatches += row.get<std::int64_t>(1);
    }
    const Quantity unbatched = onHand - inBatches;
    std::vector<std::pair<std::string, Quantity>> counted;  // in the order counted
    std::optional<Quantity> unbatchedCounted;
    for (const StockCountBatchesItem& item : batchCounts) {
      const Quantity qty = countedQty(item.counted);
      std::optional<std::string> batchId;
      if (item.entry) {
        batchId = enterBatch(ctx, plan.productId, *item.entry, date, std::nullopt);
        held.try_emplace(*batchId, 0);
      } else if (item.batchId) {
        batchId = *item.batchId;
        auto batch = db.get("SELECT product_id FROM product_batch WHERE org_id = ?1 AND id = ?2",
                            ctx.orgId(), *batchId);
        if (!batch) throw DomainError("batch.not_found", "batch " + *batchId + " not found");
        if (batch->get<std::string>(0) != plan.productId) {
          throw DomainError("batch.wrong_product", "batch of another product");
        }
      }
      if (!batchId) {
        unbatchedCounted = qty;
        continue;
      }
      // A batch counted twice keeps its last count.
      std::erase_if(counted, [&](const auto& c) { return c.first == *batchId; });
      counted.emplace_back(*batchId, qty);
    }
    // Batches not counted keep what they held.
    total = inBatches;
    for (const auto& [batchId, qty] : counted) {
      total += qty - held[batchId];
      if (qty != held[batchId]) plan.batches.push_back({batchId, qty - held[batchId]});
    }
    const Quantity rest = unbatchedCounted.value_or(unbatched);
    total += rest;
    if (rest != unbatched) plan.batches.push_back({std::nullopt, rest - unbatched});
  } else {
    total = countedQty(count.counted);
  }
  if (total < 0 || total > kCountMax)
    throw DomainError("stock.invalid_qty", "counted total out of range");
  plan.diff = total - onHand;
  if (plan.diff > 0) plan.unitCost = stockPosition(ctx, plan.productId, date).avgCost;
  return plan;
}

void insertBatchPart(data::OperationContext& ctx, const CountPlan& plan, const std::string& batchId,
                     const std::optional<std::string>& movementId, Quantity qty,
                     const std::string& date) {
  const std::optional<std::string> note =
      movementId ? plan.note : std::optional<std::string>(plan.note.value_or("Stock take"));
  ctx.db().run(
      "INSERT INTO stock_batch_move (id, org_id, product_id, batch_id, movement_id, kind, qty, "
      "occurred_on, note, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
      data::newId(), ctx.orgId(), plan.productId, batchId, movementId,
      movementId ? "move" : "assign", qty, date, note, ctx.now());
}

// The batch differences of the movement's sign fill its parts up to its size; what is left
// of each difference moves between batches.
void writeCountedParts(data::OperationContext& ctx, const CountPlan& plan,
                       const std::optional<std::string>& movementId, const std::string& date) {
  Quantity room = movementId ? (plan.diff < 0 ? -plan.diff : plan.diff) : 0;
  for (const BatchDifference& difference : plan.batches) {
    Quantity shift = difference.diff;
    if (room > 0 && (difference.diff > 0) == (plan.diff > 0)) {
      const Quantity size = difference.diff < 0 ? -difference.diff : difference.diff;
      const Quantity part = std::min(size, room);
      room -= part;
      const Quantity signedPart = difference.diff < 0 ? -part : part;
      shift -= signedPart;
      if (difference.batchId)
        insertBatchPart(ctx, plan, *difference.batchId, movementId, signedPart, date);
    }
    if (shift != 0 && difference.batchId)
      insertBatchPart(ctx, plan, *difference.batchId, std::nullopt, shift, date);
  }
}

}  // namespace

json stockTakeApply(Ctx& ctx, const StockTakeApplyArgs& args) {
  const std::string& date = args.occurredOn;
  data::parseIsoDate(date);
  if (date > todayOf(ctx))
    throw DomainError("date.invalid", "a stock take cannot be dated after today", date);

  std::vector<CountPlan> plans;
  plans.reserve(args.counts.size());
  for (const StockCount& count : args.counts) {
    CountPlan plan = planCount(ctx, count, date);
    // A product counted twice keeps its last count rather than posting both.
    std::erase_if(plans, [&](const CountPlan& p) { return p.productId == plan.productId; });
    plans.push_back(std::move(plan));
  }

  // Products counted as a whole take their batch parts from the pick (expired batches
  // allowed); products counted by batch write theirs from the differences.
  StockPosting picked{{}, {}, true};
  std::vector<BatchPartsRequest> requests;
  std::vector<const CountPlan*> pickedPlans;
  StockPosting counted{{}, {}, true};
  std::vector<const CountPlan*> countedPlans;
  std::vector<std::string> productIds;
  for (const CountPlan& plan : plans) {
    productIds.push_back(plan.productId);
    if (plan.diff == 0) continue;
    MovementInput move{plan.productId, "stock_take", plan.diff, plan.unitCost, date,
                       std::nullopt,   std::nullopt, plan.note, std::nullopt};
    if (plan.batchCounts) {
      counted.moves.push_back(std::move(move));
      countedPlans.push_back(&plan);
    } else {
      picked.moves.push_back(std::move(move));
      BatchPartsRequest request;
      request.expiredAllowed = true;
      request.note = plan.note;
      requests.push_back(std::move(request));
      pickedPlans.push_back(&plan);
    }
  }
  std::map<const CountPlan*, std::string> movementOf;
  if (!picked.moves.empty()) {
    const LotPosting posted = postStockWithBatches(ctx, picked, requests);
    for (std::size_t i = 0; i < pickedPlans.size(); ++i)
      movementOf[pickedPlans[i]] = posted.posted.movementIds[i];
  }
  if (!counted.moves.empty()) {
    const PostedStock posted = postStock(ctx, counted);
    for (std::size_t i = 0; i < countedPlans.size(); ++i)
      movementOf[countedPlans[i]] = posted.movementIds[i];
  }
  int posted = 0;
  for (const CountPlan& plan : plans) {
    auto movement = movementOf.find(&plan);
    const std::optional<std::string> movementId =
        movement == movementOf.end() ? std::nullopt : std::optional<std::string>(movement->second);
    if (plan.batchCounts) writeCountedParts(ctx, plan, movementId, date);
    if (!movementId) continue;
    ++posted;
    writeOwnerParts(ctx, {*movementId, plan.productId, plan.diff, plan.unitCost.value_or(0), date,
                          plan.partnerId});
  }
  checkBatchBalances(ctx, productIds);
  for (const CostFailure& failure : refreshProducts(ctx, productIds).failures) {
    throw DomainError(failure.code, failure.message, failure.productId);
  }
  return {{"posted", posted}};
}

}  // namespace vorn::areas::inventory
