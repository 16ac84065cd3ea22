// The device facts: the PC's name as the user sees it.
#include "device/device_facts.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn::host {
namespace {

// Each row pairs the raw name with the text shown, and its id names the row that failed. A name
// with nothing left after clean-up falls back to "Windows PC", so the result is not empty in these
// rows.
TEST(DeviceName, FollowsTheDisplayRules) {
  struct Case {
    const char* id;
    std::string raw, shown;
  } cases[] = {
      {"plain", "SHOP-PC", "SHOP-PC"},
      {"control characters dropped", "SHOP\t-\nPC\xC2\x85", "SHOP-PC"},
      {"only spaces", "    ", "Windows PC"},
      {"empty", "", "Windows PC"},
      {"trimmed", "  till 1  ", "till 1"},
      {"61 characters keep 60", std::string(61, 'a'), std::string(60, 'a')},
      {"spaces after the 60th", std::string(59, 'b') + "   c", std::string(59, 'b')},
      {"invalid utf-8 becomes U+FFFD", "PC\xFF", "PC\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(displayDeviceName(c.raw), c.shown) << c.id;
  // Each accented letter takes two bytes, so 61 of them are 122 bytes. The limit counts
  // characters: the first 60, or 120 bytes, stay. Cutting at 60 bytes would leave only 30 letters.
  std::string sixtyOneAccented;
  for (int i = 0; i < 61; ++i) sixtyOneAccented += "\xC3\xA9";
  EXPECT_EQ(displayDeviceName(sixtyOneAccented), sixtyOneAccented.substr(0, 120));
}

}  // namespace
}  // namespace vorn::host
