#include "data/pin_hash.hpp"

#include <gtest/gtest.h>

namespace vorn::data {
namespace {

TEST(PinHash, NewHashesAreArgon2AndOlderHashesStillMatch) {
  const std::string stored = hashPin("1234");
  EXPECT_TRUE(stored.starts_with("v2$$argon2id$")) << stored;
  EXPECT_TRUE(pinMatches("1234", stored));
  EXPECT_FALSE(pinMatches("1235", stored));
  EXPECT_FALSE(pinMatches("", stored));
  EXPECT_NE(hashPin("1234"), stored);  // a fresh salt each time

  // Computed apart from this code: 2000 rounds of SHA-256 over (text ":" salt).
  const std::string legacy =
      "0123456789ab$faee7fc9acb31bed6072cb4da0cad1a5fcec9958c095b067da6409eb6559bcff";
  EXPECT_EQ(legacyPinHash("4321", "0123456789ab"), legacy);
  EXPECT_TRUE(pinMatches("4321", legacy));
  EXPECT_FALSE(pinMatches("4322", legacy));
  EXPECT_FALSE(pinMatches("4321", "$" + legacy.substr(13)));  // an empty salt never matches
  EXPECT_FALSE(pinMatches("4321", legacy.substr(0, legacy.size() - 1)));
}

}  // namespace
}  // namespace vorn::data
