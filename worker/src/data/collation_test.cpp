// The name rules: folding takes a quicker road for ASCII text; both roads must fold alike.
#include "data/collation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn::data {
namespace {

// "é" sends a text down the Unicode road; cut off again, what is left must be what the
// ASCII road made of the same characters, inside a name and at either end of it.
TEST(FoldName, AsciiTextFoldsAsTheUnicodeRoadDoes) {
  const std::string accent = foldName("é");
  ASSERT_EQ(accent, "é");
  for (int code = 0; code < 0x80; ++code) {
    const std::string c(1, static_cast<char>(code));
    SCOPED_TRACE(code);
    EXPECT_EQ(foldName("x" + c + "Y" + "é"), foldName("x" + c + "Y") + accent);
    EXPECT_EQ(foldName(c + "Q") + accent, foldName(c + "Q" + "é"));
    EXPECT_EQ(accent + foldName("Q" + c), foldName("é" + ("Q" + c)));
  }
}

TEST(FoldName, TrimsWhiteSpaceAndFoldsCase) {
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"  Perera\t", "perera"},
      {"INV-50%", "inv-50%"},
      {"\x0b" "Z\r\n", "z"},
      {"\x1c" "A" "\x1f", "\x1c" "a" "\x1f"},  // separators, not white space
      {" \t ", ""},
      {"", ""},
      {" Éclair ", "éclair"},
      {"STRASSE", "strasse"},
      {"Straße", "strasse"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(foldName(c.text), c.folded) << c.text;
  }
}

}  // namespace
}  // namespace vorn::data
