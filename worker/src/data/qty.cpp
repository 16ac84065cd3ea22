/*
 * Converts quantities between typed text and whole thousandths, and prices a line from them.
 * Parsing checks the form by hand before any number is built, so malformed text and oversized
 * values get separate messages. Everything stays in integers.
 */
#include "data/qty.hpp"

#include "data/domain_error.hpp"

namespace vorn::data {

Quantity parseQty(std::string_view text) {
  const std::string_view s = trimSpace(text);
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n && isDigit(s[i])) ++i;
  const std::string_view whole = s.substr(0, i);
  bool ok = !whole.empty();

  std::string_view fraction;
  // Digits are required on both sides of the point, so "2." and ".5" are refused.
  if (ok && i < n && s[i] == '.') {
    const std::size_t fractionBegin = ++i;
    while (i < n && isDigit(s[i])) ++i;
    fraction = s.substr(fractionBegin, i - fractionBegin);
    ok = !fraction.empty() && fraction.size() <= 3;
  }
  // Leftover characters, as in "1,000" or "1.5kg", leave i short of n.
  if (!ok || i != n) throw DomainError("qty.invalid", "Invalid quantity: " + quoted(text));

  const auto units = decimalUnits(whole, fraction, 3);
  if (!units) throw DomainError("qty.invalid", "Quantity too large");
  return *units;
}

std::string formatQty(Quantity value) {
  if (value < -SAFE_MAX || value > SAFE_MAX) {
    throw DomainError("qty.invalid", "Not an integer: " + std::to_string(value));
  }
  const std::uint64_t a = magnitude(value);
  const unsigned thousandths = static_cast<unsigned>(a % 1000);

  std::string text;
  // The sign is written apart from the digits, so -500 becomes "-0.50" although its whole part is
  // 0.
  if (value < 0) text += '-';
  text += std::to_string(a / 1000);
  text += '.';
  text += static_cast<char>('0' + thousandths / 100);
  text += static_cast<char>('0' + thousandths / 10 % 10);
  // Only one trailing zero is dropped: there are always two or three decimals.
  if (thousandths % 10 != 0) text += static_cast<char>('0' + thousandths % 10);
  return text;
}

// A price of 250 and a quantity of 1500 give 250 × 1500 ÷ 1000 = 375.
Money qtyAmount(Money price, Quantity qty) { return mulDiv(price, qty, 1000); }

}  // namespace vorn::data
