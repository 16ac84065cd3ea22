/*
 * Turns the status arguments into a StatusRequest, checks a given date, and leaves the result to
 * inventoryStatusView.
 */
#include "areas/inventory/inventory_views.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "data/dates.hpp"

namespace vorn::areas::inventory {

nlohmann::json inventoryStatus(Ctx& ctx, const InventoryStatusArgs& args) {
  StatusRequest request;
  request.search = args.search;
  request.asOf = args.asOf;
  // A blank date must become none here, since a request holding a date gets no owners.
  if (request.asOf && request.asOf->empty()) request.asOf.reset();
  if (request.asOf) data::parseIsoDate(*request.asOf);
  request.only = args.only;
  request.open = args.open.value_or(std::vector<std::string>{});
  return inventoryStatusView(ctx, request);
}

}  // namespace vorn::areas::inventory
