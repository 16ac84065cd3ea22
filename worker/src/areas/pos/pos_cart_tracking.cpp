// posCartTracking: how the cart's products are tracked, for the serial and batch pickers.
#include "areas/pos/operations.generated.hpp"

namespace vorn::areas::pos {

using nlohmann::json;

json posCartTracking(Ctx& ctx, const PosCartTrackingArgs& args) {
  json out = json::object();
  // Read by id: the unary + keeps SQLite from walking every product of the shop.
  for (const data::Row& row : ctx.db().all(
           "SELECT id, track_serials, CASE WHEN inventory_enabled = 1 THEN batch_mode ELSE 'off' END, "
           "track_made_on FROM product WHERE +org_id = ?1 "
           "AND id IN (SELECT value FROM json_each(?2))",
           ctx.orgId(), json(args.productIds).dump())) {
    out[row.get<std::string>(0)] = {{"trackSerials", row.get<bool>(1)},
                                    {"batchMode", row.get<std::string>(2)},
                                    {"trackMadeOn", row.get<bool>(3)}};
  }
  return out;
}

}  // namespace vorn::areas::pos
