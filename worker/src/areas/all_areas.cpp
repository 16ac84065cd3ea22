/*
 * Builds the data worker's list of operation areas by calling one factory function per area; the
 * list is returned by value, so each call makes a new one that its caller owns.
 */
#include "areas/all_areas.hpp"

#include "areas/data/data_operations.hpp"
#include "areas/documents/operations.hpp"
#include "areas/payment_methods/payment_method_rules.hpp"
#include "areas/products/product_operations.hpp"
#include "areas/settings/settings_operations.hpp"
#include "areas/staff/staff_operations.hpp"
#include "areas/stock/inventory_operations.hpp"
#include "areas/system/system_operations.hpp"

namespace vorn::areas {

std::vector<data::Area> allAreas() {
  std::vector<data::Area> areas;
  // One line per area, in registry order.
  areas.push_back(settings::settingsArea());
  areas.push_back(staff::staffArea());
  areas.push_back(products::productsArea());
  areas.push_back(stock::inventoryArea());
  areas.push_back(payment_methods::paymentMethodsArea());
  areas.push_back(system::systemArea());
  areas.push_back(documents::documentsArea());
  // The namespace is shop_data because a vorn::areas::data would hide vorn::data in this function,
  // and data::Area would stop resolving.
  areas.push_back(shop_data::dataArea());
  return areas;
}

}  // namespace vorn::areas
