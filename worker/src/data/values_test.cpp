// Runs the shared cases of tests/vectors/values.json against the worker's money, quantity
// and date functions. The page's tests run the same file, so the two copies agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/money.hpp"
#include "data/qty.hpp"
#include "testing/vector_cases.hpp"

namespace vorn::data {
namespace {

using nlohmann::json;
using Runner = std::function<json(const json& args)>;

const json& vectors() {
  static const json all = loadVectorFile("values.json");
  return all;
}

std::int64_t integer(const json& value) {
  const bool fits = value.is_number_integer() &&
                    (!value.is_number_unsigned() ||
                     value.get<std::uint64_t>() <=
                         static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (!fits) throw std::invalid_argument("not a 64-bit integer: " + value.dump());
  return value.get<std::int64_t>();
}

std::string text(const json& value) { return value.get<std::string>(); }

const std::map<std::string, Runner>& runners() {
  static const std::map<std::string, Runner> all = {
      {"parseMoney", [](const json& a) { return json(parseMoney(text(a[0]))); }},
      {"formatMoney", [](const json& a) { return json(formatMoney(integer(a[0]))); }},
      {"assertMoney",
       [](const json& a) {
         assertMoney(integer(a[0]));
         return json(nullptr);
       }},
      {"mulDiv",
       [](const json& a) { return json(mulDiv(integer(a[0]), integer(a[1]), integer(a[2]))); }},
      {"applyBp", [](const json& a) { return json(applyBp(integer(a[0]), integer(a[1]))); }},
      {"qtyAmount", [](const json& a) { return json(qtyAmount(integer(a[0]), integer(a[1]))); }},
      {"parseQty", [](const json& a) { return json(parseQty(text(a[0]))); }},
      {"formatQty", [](const json& a) { return json(formatQty(integer(a[0]))); }},
      {"parseIsoDate",
       [](const json& a) {
         const IsoDate d = parseIsoDate(text(a[0]));
         return json{{"year", d.year}, {"month", d.month}, {"day", d.day}};
       }},
  };
  return all;
}

void runCases(const std::string& name) {
  // Inputs that only the page can hold (fractions, numbers beyond 64 bits) are skipped.
  runVectorCases(vectors().at(name), runners().at(name));
}

TEST(ValueVectors, EveryGroupHasARunner) {
  for (const auto& [name, cases] : vectors().items()) {
    EXPECT_TRUE(runners().contains(name)) << name;
  }
}

TEST(ValueVectors, ParseMoney) { runCases("parseMoney"); }
TEST(ValueVectors, FormatMoney) { runCases("formatMoney"); }
TEST(ValueVectors, AssertMoney) { runCases("assertMoney"); }
TEST(ValueVectors, MulDiv) { runCases("mulDiv"); }
TEST(ValueVectors, ApplyBp) { runCases("applyBp"); }
TEST(ValueVectors, QtyAmount) { runCases("qtyAmount"); }
TEST(ValueVectors, ParseQty) { runCases("parseQty"); }
TEST(ValueVectors, FormatQty) { runCases("formatQty"); }
TEST(ValueVectors, ParseIsoDate) { runCases("parseIsoDate"); }

// The worker also receives text that is not UTF-8; it must be refused, not thrown over
// while the error message is written.
TEST(ValueText, InvalidUtf8IsRefusedWithAReadableMessage) {
  try {
    parseMoney("5\xff");
    FAIL() << "accepted";
  } catch (const DomainError& e) {
    EXPECT_EQ(e.code(), "money.invalid");
    EXPECT_EQ(e.message(), "Invalid amount: \"5\xEF\xBF\xBD\"");
  }
}

}  // namespace
}  // namespace vorn::data
