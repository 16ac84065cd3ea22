/*
 * Trims, quotes and respaces text, and turns decimal digits into one scaled integer. trimSpace
 * works inwards from both ends: spaceAt recognises a white-space character by its UTF-8 bytes, and
 * spaceBefore finds one that ends at a given place by trying spaceAt one to three bytes earlier.
 * No function keeps state between calls.
 */
#include "data/values_text.hpp"

#include <nlohmann/json.hpp>

namespace vorn::data {
namespace {

// Length of the white-space character starting at `text[pos]`, or 0.
std::size_t spaceAt(std::string_view text, std::size_t pos) {
  // 0x100 equals no byte, so a sequence cut off by the end of the text matches nothing.
  const auto byte = [&](std::size_t i) -> unsigned {
    return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : 0x100;
  };
  const unsigned b0 = byte(0);
  if (b0 == 0x20 || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
  if (b0 == 0xC2 && byte(1) == 0xA0) return 2;                     // U+00A0
  if (b0 == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
  if (b0 == 0xE2 && byte(1) == 0x80) {
    const unsigned b2 = byte(2);
    // U+2000..U+200A, U+2028, U+2029, U+202F
    if ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) return 3;
  }
  if (b0 == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
  if (b0 == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
  if (b0 == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return 3;  // U+FEFF
  return 0;
}

// Length of the white-space character that ends just before `end`, or 0.
std::size_t spaceBefore(std::string_view text, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    // The length must match exactly, so that the character found ends at `end`.
    if (spaceAt(text, end - len) == len) return len;
  }
  return 0;
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    const std::size_t len = spaceAt(text.substr(0, end), begin);
    if (len == 0) break;
    begin += len;
  }
  while (end > begin) {
    const std::size_t len = spaceBefore(text.substr(begin, end - begin), end - begin);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

std::string quoted(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::int64_t> decimalUnits(std::string_view whole, std::string_view fraction,
                                         int scale) {
  std::int64_t value = 0;
  const auto push = [&](char digit) {
    // `value` is at most SAFE_MAX before each step, so ten times it plus a digit still fits 64
    // bits and the check comes in time.
    value = value * 10 + (digit - '0');
    return value <= SAFE_MAX;
  };
  for (char c : whole) {
    if (c != ',' && !push(c)) return std::nullopt;
  }
  for (int i = 0; i < scale; ++i) {
    // With scale 2, "1,234" and "5" give 123450. Fraction digits beyond `scale` are not read.
    if (!push(i < static_cast<int>(fraction.size()) ? fraction[i] : '0')) return std::nullopt;
  }
  return value;
}

std::string singleSpaced(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = true;
      continue;
    }
    // A run of blanks is written only when another character follows, which drops it at the end;
    // the check on `out` drops it at the start.
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

}  // namespace vorn::data
