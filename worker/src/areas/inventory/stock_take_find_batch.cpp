#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// The product's batch whose number equals the typed one as batch numbers compare (runs of
// white space as one, ignoring case), or null: a batch number met during a count is
// counted on the batch that already has it rather than made again.
nlohmann::json stockTakeFindBatch(Ctx& ctx, const StockTakeFindBatchArgs& args) {
  const std::string key = codeKey(foldCodeText(args.batchNo));
  if (key.empty()) return nullptr;
  auto row = ctx.db().get(
      "SELECT id, batch_no, expiry_on, made_on, qty FROM product_batch WHERE org_id = ?1 "
      "AND product_id = ?2 AND batch_key = ?3",
      ctx.orgId(), args.productId, key);
  if (!row) return nullptr;
  const nlohmann::json raw = row->toJson();
  return {{"id", raw["id"]},
          {"batchNo", raw["batch_no"]},
          {"expiryOn", raw["expiry_on"]},
          {"madeOn", raw["made_on"]},
          {"qty", raw["qty"]}};
}

}  // namespace vorn::areas::inventory
