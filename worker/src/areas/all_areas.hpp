// The operation areas of the data worker, in registry order. Each area lives in its own
// folder beside this file and declares its operations in one table.
#pragma once

#include <vector>

#include "data/registry.hpp"

namespace vorn::areas {

std::vector<data::Area> allAreas();

}  // namespace vorn::areas
