/*
 * Registers the picture list and picture removal operations under the "data" area.
 */
#include "areas/data/data_operations.hpp"

namespace vorn::areas::shop_data {

data::Area dataArea() {
  return data::Area{"data", {imageListOperation(), imageRemoveOperation()}, nullptr, nullptr};
}

}  // namespace vorn::areas::shop_data
