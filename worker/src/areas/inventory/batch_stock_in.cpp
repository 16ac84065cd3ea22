/*
 * Puts a positive quantity into one batch by posting a stock adjustment, after refusing an unknown
 * or untracked product; the batch that was found or created is read back from the movement's batch
 * row.
 */
#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// A stock adjustment of +qty at the unit cost, all of it into the entered batch; answers
// the batch.
nlohmann::json batchStockIn(Ctx& ctx, const BatchStockInArgs& args) {
  const std::string& productId = args.productId;
  const data::Quantity qty = positiveQty(args.qty);
  const data::Money unitCost = unitCostOf(args.unitCost);
  if (!ctx.db().get("SELECT 1 FROM product WHERE org_id = ?1 AND id = ?2", ctx.orgId(), productId)) {
    throw data::DomainError("batch.unknown_product", "product " + productId + " not found");
  }
  if (!isBatchTracked(ctx, productId)) throw data::DomainError("batch.not_tracked", "product is not tracked by batch");
  BatchPartsRequest parts;
  // An absent entry becomes an empty one, so enterBatch refuses it with batch.required; without an
  // entry the stock would be posted outside any batch.
  parts.entry = args.entry.value_or(BatchEntry{});
  parts.entryCost = unitCost;
  const std::string movementId = postLotAdjustment(ctx, productId, qty, unitCost, storedNote(args.note), parts);
  auto batch = ctx.db().get("SELECT batch_id FROM stock_batch_move WHERE movement_id = ?1", movementId);
  return {{"batchId", batch->get<std::string>(0)}, {"movementId", movementId}};
}

}  // namespace vorn::areas::inventory
