#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// What each of the named batches of the shop holds now, by batch id: a count kept in a
// draft is set against today's quantity, not the one seen when it was typed. Ids that
// name no batch of the shop are left out.
nlohmann::json stockTakeHeld(Ctx& ctx, const Args& args) {
  nlohmann::json held = nlohmann::json::object();
  const auto ids = args.find("batchIds");
  if (ids == args.end() || !ids->is_array()) return held;
  for (const nlohmann::json& id : *ids) {
    if (!id.is_string()) continue;
    auto row = ctx.db().get("SELECT qty FROM product_batch WHERE org_id = ?1 AND id = ?2",
                            ctx.orgId(), id.get<std::string>());
    if (row) held[id.get<std::string>()] = row->get<std::int64_t>(0);
  }
  return held;
}

}  // namespace vorn::areas::inventory
