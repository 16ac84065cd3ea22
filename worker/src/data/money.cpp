#include "data/money.hpp"

#include "data/domain_error.hpp"

namespace vorn::data {
namespace {

__extension__ typedef unsigned __int128 u128;

// Until the shop's display formats are read, amounts are shown with these.
constexpr std::string_view kCurrencyMark = "Rs";
constexpr char kGroupMark = ',';
constexpr char kDecimalMark = '.';

[[noreturn]] void failInvalid(std::string_view text) {
  throw DomainError("money.invalid", "Invalid amount: " + quoted(text));
}

// Rounds |p| ÷ |c| half away from nought and applies the sign. Unsigned magnitudes keep
// the most negative 64-bit product well defined.
template <typename Unsigned>
Money roundedQuotient(Unsigned product, Unsigned divisor, bool negative) {
  Unsigned quotient = product / divisor;
  const Unsigned remainder = product % divisor;
  if (remainder >= divisor - remainder) ++quotient;  // 2r >= |c|, without overflow
  if (quotient > static_cast<Unsigned>(SAFE_MAX)) {
    throw DomainError("money.not_integer", "Result out of range");
  }
  const auto result = static_cast<Money>(quotient);
  return negative ? -result : result;  // a zero quotient stays a plain 0
}

}  // namespace

void assertMoney(std::int64_t value) {
  if (value < -SAFE_MAX || value > SAFE_MAX) {
    throw DomainError("money.not_integer", "Not an integer: " + std::to_string(value));
  }
}

Money parseMoney(std::string_view text) {
  const std::string_view s = trimSpace(text);
  const std::size_t n = s.size();
  std::size_t i = 0;
  const bool negative = i < n && s[i] == '-';
  if (negative) ++i;

  const std::size_t wholeBegin = i;
  while (i < n && isDigit(s[i])) ++i;
  const std::size_t leadDigits = i - wholeBegin;
  if (leadDigits == 0) failInvalid(text);
  if (i < n && s[i] == ',') {
    // Grouped form: a lead group of one to three digits, then groups of exactly three.
    if (leadDigits > 3) failInvalid(text);
    while (i < n && s[i] == ',') {
      if (n - i < 4 || !isDigit(s[i + 1]) || !isDigit(s[i + 2]) || !isDigit(s[i + 3])) {
        failInvalid(text);
      }
      i += 4;
    }
    if (i < n && isDigit(s[i])) failInvalid(text);
  }
  const std::string_view whole = s.substr(wholeBegin, i - wholeBegin);

  std::string_view fraction;
  if (i < n && s[i] == '.') {
    const std::size_t fractionBegin = ++i;
    while (i < n && isDigit(s[i])) ++i;
    fraction = s.substr(fractionBegin, i - fractionBegin);
    if (fraction.empty() || fraction.size() > 2) failInvalid(text);
  }
  if (i != n) failInvalid(text);

  const auto units = decimalUnits(whole, fraction, 2);
  if (!units) throw DomainError("money.invalid", "Amount too large");
  return negative ? -*units : *units;
}

std::string formatMoney(Money value) {
  assertMoney(value);
  const std::uint64_t a = magnitude(value);
  const std::string digits = std::to_string(a / 100);
  const unsigned cents = static_cast<unsigned>(a % 100);

  std::string text;
  if (value < 0) text += '-';
  text += kCurrencyMark;
  text += ' ';
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text += kGroupMark;
    text += digits[i];
  }
  text += kDecimalMark;
  text += static_cast<char>('0' + cents / 10);
  text += static_cast<char>('0' + cents % 10);
  return text;
}

Money mulDiv(std::int64_t a, std::int64_t b, std::int64_t c) {
  assertMoney(a);
  assertMoney(b);
  assertMoney(c);
  if (c == 0) throw DomainError("money.division_by_0");
  const bool negative = ((a < 0) != (b < 0)) != (c < 0);

  std::int64_t product;
  if (!__builtin_mul_overflow(a, b, &product)) {
    return roundedQuotient<std::uint64_t>(magnitude(product), magnitude(c), negative);
  }
  // Two values up to 2^53 make up to 106 bits.
  const u128 wide = static_cast<u128>(magnitude(a)) * magnitude(b);
  return roundedQuotient<u128>(wide, magnitude(c), negative);
}

Money applyBp(Money amount, std::int64_t bp) { return mulDiv(amount, bp, 10000); }

}  // namespace vorn::data
