/*
 * Checks the brand block's plain functions on literal values, without a shop or a database. A
 * table of cases first fixes which of the three colour settings wins. Then one organization
 * object, with blanks and nulls among its fields, is turned into a block, and that block into the
 * lines a workbook prints.
 */
#include <gtest/gtest.h>

#include "areas/reports/services.hpp"

namespace vorn::areas::reports {
namespace {

using nlohmann::json;

TEST(BrandBlock, AccentRules) {
  struct Case {
    bool blackWhite;
    std::string_view theme, accent, colour;
  };
  // Black and white wins over a valid theme. The default theme, in either letter case, gives way
  // to the accent. Themes with five digits, no hash sign or a letter g are not colours, so the
  // accent decides, and its own case does not matter. Unknown names end at the default.
  const Case cases[] = {
      {true, "#ff0000", "red", "#000000"},   {false, "#3989c6", "red", "#DC2626"},
      {false, "#3989C6", "blue", "#3989c6"}, {false, "#abc", "red", "#abc"},
      {false, "#12ab34", "", "#12ab34"},     {false, "#12345", "black", "#111827"},
      {false, "12ab34", "GREEN", "#12883E"}, {false, "#12ab3g", "lime", "#111111"},
      {false, "", "blue", "#3989c6"},        {false, "", "purple", "#3989c6"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accentColour(c.blackWhite, c.theme, c.accent), c.colour)
        << c.theme << " " << c.accent;
  }
}

TEST(BrandBlock, FromTheOrganization) {
  // A phone number alone does not make a brand, and a name of spaces or null counts as no name.
  EXPECT_FALSE(brandBlock({{"name", ""}, {"phone", "0771234567"}}));
  EXPECT_FALSE(brandBlock({{"name", "   "}}));
  EXPECT_FALSE(brandBlock({{"name", nullptr}}));

  // The blank line inside the address, the blank phone and the null website must all vanish, which
  // leaves three lines in the order address, email.
  const std::optional<BrandBlock> brand = brandBlock({{"name", " Corner Shop "},
                                                      {"address", " 1 Main Street \n\n Kandy "},
                                                      {"phone", "  "},
                                                      {"email", "shop@example.com"},
                                                      {"website", nullptr},
                                                      {"logoPath", "vpos-desktop:images/logo.png"},
                                                      {"billBlackWhite", false},
                                                      {"invoiceTheme", "#3989c6"},
                                                      {"accent", "green"}});
  ASSERT_TRUE(brand);
  EXPECT_EQ(brand->name, "Corner Shop");
  EXPECT_EQ(brand->lines, (std::vector<std::string>{"1 Main Street", "Kandy", "shop@example.com"}));
  EXPECT_EQ(brand->logo, "vpos-desktop:images/logo.png");
  EXPECT_EQ(brand->accent, "#12883E");
  EXPECT_EQ(brandLines(brand), (std::vector<std::string>{"Corner Shop", "1 Main Street", "Kandy",
                                                         "shop@example.com"}));
  EXPECT_TRUE(brandLines(std::nullopt).empty());
}

}  // namespace
}  // namespace vorn::areas::reports
