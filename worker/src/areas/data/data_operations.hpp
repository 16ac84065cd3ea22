// The data area: operations on the shop's data as a whole. So far the pictures page's
// two operations: the pictures that documents and the signature show, and their removal.
// One operation per file beside this header. Worker thread only.
#pragma once

#include <string_view>

#include "data/registry.hpp"

namespace vorn::areas::shop_data {

data::Operation imageListOperation();
data::Operation imageRemoveOperation();

data::Area dataArea();

}  // namespace vorn::areas::shop_data
