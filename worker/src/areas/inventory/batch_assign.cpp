/*
 * Records a move of stock into a batch as rows of kind "assign" that belong to no stock movement.
 * The target batch is entered first, then the source is checked for enough stock, and only then
 * are the parts written. The batch balances are checked last, after the writes, so a refusal there
 * relies on the transaction being rolled back.
 */
#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "data/ids.hpp"

namespace vorn::areas::inventory {

namespace {

// The quantity is signed: negative for the batch that gives, positive for the one that receives.
void assignPart(Ctx& ctx, const std::string& productId, const std::string& batchId, data::Quantity qty,
                const std::string& date) {
  ctx.db().run("INSERT INTO stock_batch_move (id, org_id, product_id, batch_id, movement_id, kind, qty, occurred_on, "
               "created_at) VALUES (?1, ?2, ?3, ?4, NULL, 'assign', ?5, ?6, ?7)",
               data::newId(), ctx.orgId(), productId, batchId, qty, date, ctx.now());
}

}  // namespace

// Moves stock between batches, or from stock without a batch into one, without a stock
// movement; answers the target batch.
nlohmann::json batchAssign(Ctx& ctx, const BatchAssignArgs& args) {
  const std::string& productId = args.productId;
  const data::Quantity qty = positiveQty(args.qty);
  const std::string today = todayOf(ctx);
  if (!ctx.db().get("SELECT 1 FROM product WHERE org_id = ?1 AND id = ?2", ctx.orgId(), productId)) {
    throw data::DomainError("batch.unknown_product", "product " + productId + " not found");
  }
  if (!isBatchTracked(ctx, productId)) throw data::DomainError("batch.not_tracked", "product is not tracked by batch");
  const std::optional<std::string>& from = args.from;
  const std::string target = enterBatch(ctx, productId, args.to.value_or(BatchEntry{}), today, std::nullopt);
  // An absent source never equals the target, so stock without a batch always passes this test.
  if (from == target) throw data::DomainError("batch.same_batch", "the stock is already in this batch");
  if (!from) {
    if (qty > unbatchedOf(ctx, productId)) throw data::DomainError("batch.short", "not enough stock without a batch");
  } else {
    auto batch = ctx.db().get("SELECT product_id, qty FROM product_batch WHERE org_id = ?1 AND id = ?2", ctx.orgId(),
                              *from);
    if (!batch) throw data::DomainError("batch.not_found", "batch " + *from + " not found");
    if (batch->get<std::string>(0) != productId) throw data::DomainError("batch.wrong_product", "batch of another product");
    // Taking exactly what the batch holds is allowed.
    if (qty > batch->get<std::int64_t>(1)) throw data::DomainError("batch.short", "the batch holds less");
    // The two parts cancel out: moving 2000 writes -2000 here and 2000 for the target, so the
    // product's total over its batches stays the same. Stock without a batch has no giving row,
    // only the target's.
    assignPart(ctx, productId, *from, -qty, today);
  }
  assignPart(ctx, productId, target, qty, today);
  checkBatchBalances(ctx, {productId});
  return target;
}

}  // namespace vorn::areas::inventory
