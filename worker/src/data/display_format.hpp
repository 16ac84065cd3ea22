// Display formats: how amounts and dates are written for people, in one of a few shop-wide
// formats chosen by the settings `currencyFormat`, `numberFormat` and `dateFormat`. The
// page keeps a copy of these rules (web/src/data/displayFormat.ts); both run the shared
// cases of tests/vectors/display_formats.json. The current choice is one value per thread:
// the data worker's thread sets it from the shop's settings, and bills, receipts and report
// files made on that thread use it. Other threads see the start values.
#pragma once

#include <string>
#include <string_view>

#include "data/money.hpp"

namespace vorn::data {

struct DisplayFormat {
  std::string currency = "symbol";  // "symbol" or "text"
  std::string number = "comma3";    // "comma3", "comma2", "dot3", "dot2", "space3"
  std::string date = "DD-MM-YYYY";  // "DD-MM-YYYY" or "MM-DD-YYYY"
  bool operator==(const DisplayFormat&) const = default;
};

// Takes each value that belongs to its list; any other value gives that field's start value.
void applyDisplayFormat(std::string_view currency, std::string_view number, std::string_view date);
const DisplayFormat& currentDisplayFormat();

// "LKR" for the "text" currency choice, otherwise "Rs".
std::string currencyLabel();
// The group mark before every run of three digits (or, for the Indian formats, after the
// last three digits every run of two) counted from the right. `digits` has no sign.
std::string groupDigits(std::string_view digits);
char decimalMark();

// "-" for a negative amount, the currency label, a blank, the grouped whole units, the
// decimal mark and two digits: -Rs 1,234.50. Outside the safe range: "money.not_integer".
std::string formatMoneyText(Money minor);

// An ISO date as day-month-year or month-day-year, joined by "-"; anything else fails with
// "date.invalid" ("Invalid date: " and the input).
std::string formatDateText(std::string_view iso);

}  // namespace vorn::data
