/*
 * Runs the shared vector file through the display functions, setting the format afresh for each
 * case so that no case depends on the one before.
 */
#include "data/display_format.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "data/domain_error.hpp"

namespace vorn::data {
namespace {

using nlohmann::json;

// The cases the page's copy runs too; the screen-only forms are the page's alone.
TEST(DisplayFormat, SharedCases) {
  std::ifstream file(std::string(VORN_VECTORS_DIR) + "/display_formats.json");
  ASSERT_TRUE(file.good());
  const json vectors = json::parse(file);
  int ran = 0;
  for (const json& c : vectors["cases"]) {
    const std::string kind = c["kind"];
    if (kind != "money" && kind != "group" && kind != "date") continue;
    applyDisplayFormat(c["format"][0].get<std::string>(), c["format"][1].get<std::string>(),
                       c["format"][2].get<std::string>());
    std::string text;
    std::string error;
    try {
      if (kind == "money") text = formatMoneyText(c["value"].get<std::int64_t>());
      if (kind == "group") text = groupDigits(c["value"].get<std::string>());
      if (kind == "date") text = formatDateText(c["value"].get<std::string>());
    } catch (const DomainError& e) {
      error = e.code();
    }
    // A key the case leaves out counts as empty, so a case with only a text also proves that no
    // error was raised.
    EXPECT_EQ(text, c.value("text", "")) << c["id"];
    EXPECT_EQ(error, c.value("error", "")) << c["id"];
    ++ran;
  }
  // Without this, a file whose cases were all skipped would pass.
  EXPECT_GT(ran, 0);
  // Values outside the lists bring back every start value, which also resets the thread's format
  // for later tests.
  applyDisplayFormat("", "", "");
  EXPECT_EQ(currentDisplayFormat(), DisplayFormat{});
}

}  // namespace
}  // namespace vorn::data
