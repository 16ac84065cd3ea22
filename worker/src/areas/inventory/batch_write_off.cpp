#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// A stock adjustment that takes exactly this batch's stock (expired or not); the whole
// batch when no quantity is given.
nlohmann::json batchWriteOff(Ctx& ctx, const BatchWriteOffArgs& args) {
  const std::string& batchId = args.batchId;
  auto batch = ctx.db().get("SELECT product_id, batch_no, qty FROM product_batch WHERE org_id = ?1 AND id = ?2",
                            ctx.orgId(), batchId);
  if (!batch) throw data::DomainError("batch.not_found", "batch " + batchId + " not found");
  const data::Quantity held = batch->get<std::int64_t>(2);
  const data::Quantity qty = positiveQty(args.qty.value_or(held));
  if (qty > held) throw data::DomainError("batch.short", "the batch holds less");
  BatchPartsRequest parts;
  parts.picks = {{batchId, qty}};
  parts.expiredAllowed = true;
  const auto note = storedNote(args.note).value_or("Write off batch " + batch->get<std::string>(1));
  return postLotAdjustment(ctx, batch->get<std::string>(0), -qty, std::nullopt, note, parts);
}

}  // namespace vorn::areas::inventory
