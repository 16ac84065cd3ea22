// Part slots from category names: the order slots are tried in, whole words only, and
// names with no slot.
#include "areas/builds/build_slots.hpp"

#include <gtest/gtest.h>

namespace vorn::areas::builds {
namespace {

TEST(BuildSlots, CategoryNamesGiveTheFirstSlotWhoseWordStandsWhole) {
  struct Case {
    const char* category;
    const char* slot;
  };
  const Case cases[] = {
      {"Graphics Cards", "gpu"},
      {"Fan Controllers", "cooler"},
      {"Cases & Fans", "cooler"},  // cooler is tried before case
      {"Processors", "cpu"},
      {"CPU", "cpu"},
      {"Hard Disk Drives", "storage"},
      {"SSD/NVMe", "storage"},
      {"Power Supply Units", "psu"},
      {"DDR5-RAM", "ram"},
      {"Ramen", "other"},      // "ram" inside a word
      {"Showcase", "other"},   // "case" inside a word
      {"Casings", "other"},    // not one of the words
      {"Mobo", "motherboard"},
      {"Video Card", "gpu"},
      {"Displays", "monitor"},
      {"", "other"},
  };
  for (const Case& c : cases) EXPECT_EQ(partSlot(c.category), c.slot) << c.category;
}

}  // namespace
}  // namespace vorn::areas::builds
