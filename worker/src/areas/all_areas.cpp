#include "areas/all_areas.hpp"

namespace vorn::areas {

std::vector<data::Area> allAreas() {
  std::vector<data::Area> areas;
  // One line per area, in registry order.
  return areas;
}

}  // namespace vorn::areas
