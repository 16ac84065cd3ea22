// The operation areas of the data worker, in registry order. Each area lives in its own
// folder beside this file and declares its operations once, in its area.json; the build
// writes allAreas() from the area list of worker/CMakeLists.txt.
#pragma once

#include <vector>

#include "data/registry.hpp"

namespace vorn::areas {

std::vector<data::Area> allAreas();

}  // namespace vorn::areas
