#include "areas/inventory/inventory_views.hpp"
#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "data/dates.hpp"

namespace vorn::areas::inventory {

nlohmann::json inventoryStatus(Ctx& ctx, const Args& args) {
  StatusRequest request;
  request.search = textArg(args, "search");
  request.asOf = optionalTextArg(args, "asOf");
  if (request.asOf && request.asOf->empty()) request.asOf.reset();
  if (request.asOf) data::parseIsoDate(*request.asOf);
  request.only = optionalTextArg(args, "only");
  request.open = idsArg(args, "open");
  return inventoryStatusView(ctx, request);
}

}  // namespace vorn::areas::inventory
