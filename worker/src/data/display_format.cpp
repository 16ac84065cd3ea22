/*
 * Turns minor-unit amounts, digit strings and ISO dates into display text, following one format
 * held per thread. applyDisplayFormat replaces that format whole and checks each field against a
 * fixed list, so the functions that read it compare known words and need no error branch.
 * formatMoneyText is assembled from currencyLabel, groupDigits and decimalMark, which read the
 * same format, so a new choice shows from the next call on that thread.
 */
#include "data/display_format.hpp"

#include <array>
#include <cstdio>

#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::data {

namespace {

thread_local DisplayFormat current;

// The first entry is the fallback, so each list must begin with the start value DisplayFormat
// declares for that field.
template <std::size_t N>
std::string pick(std::string_view value, const std::array<std::string_view, N>& allowed) {
  for (std::string_view option : allowed)
    if (option == value) return std::string(value);
  return std::string(allowed[0]);
}

char groupMark() {
  const std::string& n = current.number;
  if (n == "dot3" || n == "dot2") return '.';
  if (n == "space3") return ' ';
  return ',';
}

bool indianGrouping() { return current.number == "comma2" || current.number == "dot2"; }

}  // namespace

void applyDisplayFormat(std::string_view currency, std::string_view number, std::string_view date) {
  static constexpr std::array<std::string_view, 2> kCurrency = {"symbol", "text"};
  static constexpr std::array<std::string_view, 5> kNumber = {"comma3", "comma2", "dot3", "dot2",
                                                              "space3"};
  static constexpr std::array<std::string_view, 2> kDate = {"DD-MM-YYYY", "MM-DD-YYYY"};
  current = DisplayFormat{pick(currency, kCurrency), pick(number, kNumber), pick(date, kDate)};
}

const DisplayFormat& currentDisplayFormat() { return current; }

std::string currencyLabel() { return current.currency == "text" ? "LKR" : "Rs"; }

// Must stay different from groupMark() in every format, or whole units and cents could not be told
// apart.
char decimalMark() { return current.number == "comma3" || current.number == "comma2" ? '.' : ','; }

std::string groupDigits(std::string_view digits) {
  const char mark = groupMark();
  if (!indianGrouping()) {
    std::string out;
    // For 1234567 marks fall at i = 1 and i = 4, where six and three digits remain: 1,234,567.
    for (std::size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(mark);
      out.push_back(digits[i]);
    }
    return out;
  }
  if (digits.size() <= 3) return std::string(digits);
  const std::string_view head = digits.substr(0, digits.size() - 3);
  std::string out;
  // For 1234567 the head is 1234, which becomes 12,34 before the last three digits follow:
  // 12,34,567.
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (i > 0 && (head.size() - i) % 2 == 0) out.push_back(mark);
    out.push_back(head[i]);
  }
  out.push_back(mark);
  out.append(digits.substr(digits.size() - 3));
  return out;
}

std::string formatMoneyText(Money minor) {
  assertMoney(minor);
  const std::uint64_t size = magnitude(minor);
  char cents[3];
  std::snprintf(cents, sizeof cents, "%02u", static_cast<unsigned>(size % 100));
  // The sign comes from the amount itself because size has lost it: -50 has zero whole units yet
  // still reads -Rs 0.50.
  std::string out = minor < 0 ? "-" : "";
  out += currencyLabel();
  out += ' ';
  out += groupDigits(std::to_string(size / 100));
  out += decimalMark();
  out += cents;
  return out;
}

std::string formatDateText(std::string_view iso) {
  IsoDate day{};
  try {
    day = parseIsoDate(iso);
  } catch (const DomainError&) {
    throw DomainError("date.invalid", "Invalid date: " + quoted(iso));
  }
  char out[16];
  if (current.date == "MM-DD-YYYY") {
    std::snprintf(out, sizeof out, "%02d-%02d-%04d", day.month, day.day, day.year);
  } else {
    std::snprintf(out, sizeof out, "%02d-%02d-%04d", day.day, day.month, day.year);
  }
  return out;
}

}  // namespace vorn::data
