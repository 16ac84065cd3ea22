#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// What each of the named batches of the shop holds now, by batch id: a count kept in a
// draft is set against today's quantity, not the one seen when it was typed. Ids that
// name no batch of the shop are left out.
nlohmann::json stockTakeHeld(Ctx& ctx, const StockTakeHeldArgs& args) {
  nlohmann::json held = nlohmann::json::object();
  for (const std::string& id : args.batchIds.value_or(std::vector<std::string>{})) {
    auto row = ctx.db().get("SELECT qty FROM product_batch WHERE org_id = ?1 AND id = ?2", ctx.orgId(), id);
    if (row) held[id] = row->get<std::int64_t>(0);
  }
  return held;
}

}  // namespace vorn::areas::inventory
