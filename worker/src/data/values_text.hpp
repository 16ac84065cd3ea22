// Text pieces shared by the money, quantity and date parsers and formatters: trimming,
// quoting user input for error messages, and reading decimal digits into minor units.
// The rules match the page's copy of these functions character for character, so both
// sides accept and refuse the same texts. Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::data {

// Largest magnitude of an amount or quantity: 2^53 - 1, the largest integer the page can
// hold exactly.
inline constexpr std::int64_t SAFE_MAX = 9007199254740991;

// Removes white space at both ends, with the page's notion of white space (the ASCII
// blanks, tab and line ends, no-break space, the Unicode space separators, the line and
// paragraph separators and the byte-order mark), reading the text as UTF-8.
std::string_view trimSpace(std::string_view text);

// Every run of ASCII blanks (space, tab, line ends, form feed, vertical tab) made one space,
// and those at both ends dropped: typed codes such as serial and batch numbers and variant
// options. Callers trim any other white space first.
std::string singleSpaced(std::string_view text);

// The text as a JSON string literal, in double quotes, as the page's JSON writer gives it.
// Bytes that are not UTF-8 become U+FFFD.
std::string quoted(std::string_view text);

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `whole` (decimal digits, commas skipped) followed by `fraction` padded on the
// right with zeros to `scale` digits as one integer. Empty when it exceeds SAFE_MAX.
std::optional<std::int64_t> decimalUnits(std::string_view whole, std::string_view fraction,
                                         int scale);

// The magnitude of a value, also for the most negative one.
inline std::uint64_t magnitude(std::int64_t value) {
  return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// The first `max` characters (code points) of a UTF-8 text; the whole text when it has no
// more. Continuation bytes never start a character, so a cut never splits one.
inline std::string firstCodePoints(std::string_view text, std::size_t max) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (count == max) return std::string(text.substr(0, i));
    ++count;
  }
  return std::string(text);
}

}  // namespace vorn::data
