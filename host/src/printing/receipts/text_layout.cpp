/*
 * Decodes UTF-8 into code points and lays text out in lines of a fixed number of columns, counting
 * each code point as one column. Callers decode first, so that no cut can fall inside a character.
 * wrap is the base: it splits the input at line feeds and fills lines word by word; twoEnds sets
 * two texts on one line, and twoColumns chooses between the two by how much room the right text
 * leaves.
 */
#include "printing/receipts/text_layout.hpp"

#include <algorithm>

namespace vorn::host::printing::receipts {

std::u32string codePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // How many bytes follow the lead byte, from its top bits; 0 marks a stray continuation byte or
    // one that cannot start a sequence.
    const int extra = (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 0;
    bool ok = extra > 0 && i + extra < s.size();
    // The mask keeps the lead byte's own data bits, five, four or three of them. C3 A9 starts as 3
    // and becomes 3 << 6 | 0x29, which is 0xE9.
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; ok && k <= extra; ++k) {
      auto n = static_cast<unsigned char>(s[i + k]);
      if ((n & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (n & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // kLeast turns away overlong forms such as C0 80. Only one byte is skipped after a failure, so
    // good text behind it survives: E2 82 41 gives two U+FFFD and then "A".
    if (!ok || c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(c);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Expects code points as codePoints returns them; surrogates and values past 0x10FFFF are not
// checked here. U+20AC becomes E2 82 AC.
std::string utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The no-break spaces U+00A0, U+202F and U+2007 are not counted, so wrap treats text joined by
// them as one word.
bool isBreakingSpace(char32_t c) {
  if (c == U' ' || (c >= U'\t' && c <= U'\r')) return true;
  switch (c) {
    case 0x1680: case 0x2028: case 0x2029: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A && c != 0x2007;
  }
}

std::u32string trimmed(std::u32string_view text) {
  std::size_t a = 0, b = text.size();
  while (a < b && isBreakingSpace(text[a])) ++a;
  while (b > a && isBreakingSpace(text[b - 1])) --b;
  return std::u32string(text.substr(a, b - a));
}

namespace {

// Gives at least one line, even for empty text, and an empty last line after a final line feed.
// The views point into the text, which must outlive them.
std::vector<std::u32string_view> inputLines(std::u32string_view text) {
  std::vector<std::u32string_view> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t lf = text.find(U'\n', start);
    std::u32string_view line = text.substr(start, lf == std::u32string_view::npos ? lf : lf - start);
    if (!line.empty() && line.back() == U'\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::u32string_view::npos) return lines;
    start = lf + 1;
  }
}

std::vector<std::u32string_view> words(std::u32string_view line) {
  std::vector<std::u32string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBreakingSpace(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !isBreakingSpace(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::vector<std::u32string> wrap(std::u32string_view text, int width) {
  const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::u32string> out;
  for (std::u32string_view line : inputLines(text)) {
    const std::size_t before = out.size();
    std::u32string current;
    for (std::u32string_view word : words(line)) {
      // A word wider than the line is cut into full lines, and its remainder, never empty, stays
      // open for the next words: at width 5, "ab abcdefgh i" gives "ab", "abcde" and "fgh i".
      if (word.size() > w) {
        if (!current.empty()) out.push_back(std::move(current));
        while (word.size() > w) {
          out.emplace_back(word.substr(0, w));
          word.remove_prefix(w);
        }
        current = std::u32string(word);
      } else if (current.empty()) {
        current = std::u32string(word);
      } else if (current.size() + 1 + word.size() <= w) {
        current += U' ';
        current += word;
      } else {
        out.push_back(std::move(current));
        current = std::u32string(word);
      }
    }
    // An input line without words still yields one empty line. This keeps blank lines, and lets
    // twoColumns call front() on the result.
    if (!current.empty() || out.size() == before) out.push_back(std::move(current));
  }
  return out;
}

std::u32string twoEnds(std::u32string_view leftText, std::u32string_view rightText, int width) {
  std::u32string right = trimmed(rightText);
  std::u32string left = trimmed(leftText);
  // The right text is kept whole and the left one gives way, with a space always between them: at
  // width 10, "Subtotal" and "12.50" leave room for 4 and give "Subt 12.50".
  long room = std::max(0L, static_cast<long>(width) - static_cast<long>(right.size()) - 1);
  if (static_cast<long>(left.size()) > room) left.resize(static_cast<std::size_t>(room));
  long gap = std::max(1L, static_cast<long>(width) - static_cast<long>(left.size() + right.size()));
  return left + std::u32string(static_cast<std::size_t>(gap), U' ') + right;
}

namespace {

// What is left of `text` once the words of its first wrapped line are taken off the front:
// the line holds the text's leading non-space characters in order, so counting them finds
// where it ends whatever spaces or line breaks the text had between them.
std::u32string_view afterFirstLine(std::u32string_view text, const std::u32string& first) {
  std::size_t letters = std::count_if(first.begin(), first.end(), [](char32_t c) { return c != U' '; });
  std::size_t i = 0;
  while (i < text.size() && letters > 0) {
    if (!isBreakingSpace(text[i])) --letters;
    ++i;
  }
  return text.substr(i);
}

}  // namespace

std::vector<std::u32string> twoColumns(std::u32string_view leftText, std::u32string_view rightText, int width,
                                       int indent) {
  const std::u32string left = trimmed(leftText);
  const std::u32string right = trimmed(rightText);
  const bool leftBreaks = left.find(U'\n') != std::u32string::npos;
  const bool rightBreaks = right.find(U'\n') != std::u32string::npos;
  const long w = width;
  if (static_cast<long>(left.size() + 1 + right.size()) <= w && !leftBreaks && !rightBreaks)
    return {twoEnds(left, right, width)};

  const std::u32string pad(static_cast<std::size_t>(std::max(indent, 0)), U' ');
  const long room = w - static_cast<long>(right.size()) - 1;
  std::vector<std::u32string> out;
  // Side by side needs at least 8 columns for the left text: at width 48 a right text of 5 leaves
  // 42, while one of 40 leaves 7 and goes below.
  if (room >= 8 && !rightBreaks) {
    std::u32string first = wrap(left, static_cast<int>(room)).front();
    out.push_back(twoEnds(first, right, width));
    // The rest is taken from the original text and wrapped anew, because the following lines have
    // a different width from the first.
    std::u32string rest = trimmed(afterFirstLine(left, first));
    if (!rest.empty())
      for (std::u32string& line : wrap(rest, width - indent)) out.push_back(pad + line);
    return out;
  }
  // Stacked layout: the left text gets the full width, then each line of the right text is padded
  // in front to end at the right edge.
  if (!left.empty()) out = wrap(left, width);
  for (std::u32string& line : wrap(right, width - indent)) {
    long fill = std::max(0L, w - static_cast<long>(line.size()));
    out.push_back(std::u32string(static_cast<std::size_t>(fill), U' ') + line);
  }
  return out;
}

}  // namespace vorn::host::printing::receipts
