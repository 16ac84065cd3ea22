/*
 * Describes the inventory area as a table with one command, inventorySetValuation, which needs the
 * "settings.manage" permission and changes the organization.
 */
#include "areas/stock/inventory_operations.hpp"

namespace vorn::stock {

data::Area inventoryArea() {
  const auto command = data::OperationKind::kCommand;
  return {
      "inventory",
      {
          {"inventorySetValuation", command, {"organization"}, false, "settings.manage",
           "Choose how the shop's stock is valued: average cost or first in, first out",
           inventorySetValuation},
      },
      nullptr,
      nullptr,
  };
}

}  // namespace vorn::stock
