#include "areas/all_areas.hpp"

#include <gtest/gtest.h>

namespace vorn::areas {
namespace {

// Every area's operations together: no name is registered twice, every topic is one of the
// 24, and one area alone gives the access rule.
TEST(AllAreas, AssembleIntoOneRegistry) {
  std::optional<data::Registry> registry;
  ASSERT_NO_THROW(registry.emplace(allAreas()));
  EXPECT_NE(registry->access(), nullptr);
}

}  // namespace
}  // namespace vorn::areas
