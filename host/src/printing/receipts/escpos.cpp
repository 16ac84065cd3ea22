/*
 * Turns text, styles, pictures and symbols into ESC/POS byte strings. Text goes through
 * encodeText, which looks each character up in a code page, then tries a replacement and at last
 * settles for '?'. The cmd functions build single commands that callers join in printing order,
 * and wrapJob puts reset, copies, feed, cut and drawer around a finished body. The page sent with
 * selectCodePage and the page given to the encoders must be the same, because bytes from 128 up
 * stand for different characters in each table.
 */
#include "printing/receipts/escpos.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "data/code128.hpp"
#include "printing/receipts/text_layout.hpp"

namespace vorn::host::printing::receipts {
namespace {

using Table = std::array<char16_t, 128>;

// Bytes 128..255 of each page; 0 marks a position that holds no character.
constexpr Table kCp858 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x20AC, 0x00CD, 0x00CE,
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

// There is no euro sign in this page, so encodeText gives '?' for one, while cp858 has it at 128 +
// 85 = 213 and cp1252 at 128.
constexpr Table kCp437 = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The zeros can never be matched by encodeChar, which refuses characters below 32 before it
// searches, and decodeByte returns nothing for them.
constexpr Table kCp1252 = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// cp858 leaves the switch for the return below it, so a value outside the enum gets that table
// too.
const Table& tableOf(CodePage page) {
  switch (page) {
    case CodePage::cp437: return kCp437;
    case CodePage::cp1252: return kCp1252;
    case CodePage::cp858: break;
  }
  return kCp858;
}

// Used only for characters the page cannot hold itself.
std::u32string_view replacementOf(char32_t c) {
  switch (c) {
    case 0x2018: case 0x2019: return U"'";
    case 0x201C: case 0x201D: return U"\"";
    case 0x2013: case 0x2014: return U"-";
    // One character becomes three bytes here, so encoded text can be longer than its source and
    // must be measured after encoding.
    case 0x2026: return U"...";
    case 0x00A0: case U'\t': return U" ";
    default: return {};
  }
}

// Only the low byte of n is kept, so callers pass 0 to 255.
Bytes three(char a, char b, int n) { return Bytes{a, b, static_cast<char>(n)}; }

}  // namespace

std::optional<Paper> paperOf(int mm) {
  if (mm == 58) return Paper{58, 384, 32};
  if (mm == 80) return Paper{80, 576, 48};
  return std::nullopt;
}

std::optional<CodePage> codePageNamed(std::string_view name) {
  if (name == "cp858") return CodePage::cp858;
  if (name == "cp437") return CodePage::cp437;
  if (name == "cp1252") return CodePage::cp1252;
  return std::nullopt;
}

// The preview compares the argument of ESC t with these same numbers, so a change here moves
// printer and preview together.
int escTNumber(CodePage page) {
  switch (page) {
    case CodePage::cp437: return 0;
    case CodePage::cp1252: return 16;
    case CodePage::cp858: break;
  }
  return 19;
}

int codePageNumber(CodePage page) {
  switch (page) {
    case CodePage::cp437: return 437;
    case CodePage::cp1252: return 1252;
    case CodePage::cp858: break;
  }
  return 858;
}

std::optional<std::uint8_t> encodeChar(char32_t c, CodePage page) {
  if (c >= 32 && c <= 126) return static_cast<std::uint8_t>(c);
  // Characters above 0xFFFF are refused before the cast to char16_t, which would cut 0x100E9 down
  // to 0x00E9 and print it as an accented e.
  if (c < 32 || c > 0xFFFF) return std::nullopt;
  const Table& table = tableOf(page);
  auto at = std::find(table.begin(), table.end(), static_cast<char16_t>(c));
  if (at == table.end()) return std::nullopt;
  // The first match counts. In cp858 the character 0x00FC is at index 1 and becomes byte 129.
  return static_cast<std::uint8_t>(128 + (at - table.begin()));
}

std::optional<Bytes> encodeWithReplacement(char32_t c, CodePage page) {
  // The page's own character wins: a curly quote stays itself in cp1252 and becomes a straight one
  // in cp858 and cp437.
  if (auto b = encodeChar(c, page)) return Bytes(1, static_cast<char>(*b));
  std::u32string_view replacement = replacementOf(c);
  if (replacement.empty()) return std::nullopt;
  Bytes out;
  for (char32_t r : replacement) {
    auto b = encodeChar(r, page);
    // A replacement is used whole or not at all, so half of one is never printed.
    if (!b) return std::nullopt;
    out += static_cast<char>(*b);
  }
  return out;
}

bool canEncodeText(std::u32string_view text, CodePage page) {
  return std::all_of(text.begin(), text.end(), [page](char32_t c) {
    // Line breaks pass here but not in encodeText, which would turn them into '?'. Text has to be
    // split into lines before it is encoded.
    return c == U'\r' || c == U'\n' || encodeWithReplacement(c, page).has_value();
  });
}

Bytes encodeText(std::u32string_view text, CodePage page) {
  Bytes out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (auto b = encodeWithReplacement(c, page)) out += *b;
    else out += '?';
  }
  return out;
}

std::optional<char32_t> decodeByte(std::uint8_t b, CodePage page) {
  if (b >= 32 && b <= 126) return b;
  // Control bytes and 127 have no character in any page.
  if (b < 128) return std::nullopt;
  char16_t c = tableOf(page)[b - 128];
  if (c == 0) return std::nullopt;
  return c;
}

namespace cmd {

// The commands are built from character lists rather than string literals, because several hold a
// zero byte at which a literal would end.
Bytes initialise() { return Bytes{ESC, '@'}; }
Bytes selectCodePage(CodePage page) { return three(ESC, 't', escTNumber(page)); }
Bytes align(Align a) { return three(ESC, 'a', static_cast<int>(a)); }
Bytes bold(bool on) { return three(ESC, 'E', on ? 1 : 0); }
Bytes underline(bool on) { return three(ESC, '-', on ? 1 : 0); }
// The high half of the argument widens and the low half heightens, each counted from 0, so 17
// (0x11) is double in both directions.
Bytes size(int size) { return three(GS, '!', size == 2 ? 17 : 0); }

Bytes feedLines(double lines) {
  // The count travels in one byte, hence the clamp, which also has to come before the cast to int.
  // 2.5 gives 3 lines, -1 gives 0, and an infinite or NaN count gives 0.
  double n = std::isfinite(lines) ? std::clamp(std::round(lines), 0.0, 255.0) : 0.0;
  return three(ESC, 'd', static_cast<int>(n));
}

// This form of GS V carries a feed byte after the 'B'; it is 0 here because wrapJob sends the feed
// as its own command.
Bytes cut() { return Bytes{GS, 'V', 'B', '\0'}; }
// The pulse's on and off times count in steps of 2 ms: 25 is 50 ms and 250 is 500 ms. 250 needs
// the cast because braces refuse a constant that does not fit a signed char.
Bytes cashDrawer() { return Bytes{ESC, 'p', '\0', 25, static_cast<char>(250)}; }

Bytes rasterBand(int bytesPerRow, int rows, std::string_view data) {
  Bytes out{GS, 'v', '0', '\0'};
  // Both sizes go low byte first: 48 bytes a row and 300 rows become 48 0 44 1. The data must hold
  // exactly bytesPerRow times rows bytes, since the printer counts them to find the next command,
  // and sizes above 65535 do not fit.
  out += static_cast<char>(bytesPerRow & 0xFF);
  out += static_cast<char>((bytesPerRow >> 8) & 0xFF);
  out += static_cast<char>(rows & 0xFF);
  out += static_cast<char>((rows >> 8) & 0xFF);
  out.append(data);
  return out;
}

}  // namespace cmd

// Walks the value once, keeping the current set. "AB{C1234" gives 104 (start B), 33, 34, 99
// (switch to C), 12, 34. A "{A", "{B" or "{C" is a switch; in set B another '{' is an ordinary
// character.
std::optional<std::vector<int>> code128Values(std::u32string_view value) {
  enum Set { A, B, C };
  auto setSwitch = [&](std::size_t i) -> std::optional<Set> {
    if (i + 1 >= value.size() || value[i] != U'{') return std::nullopt;
    if (value[i + 1] == U'A') return A;
    if (value[i + 1] == U'B') return B;
    if (value[i + 1] == U'C') return C;
    return std::nullopt;
  };
  Set set = B;
  std::size_t i = 0;
  // A switch at the very front picks the start value instead of adding a switch, and without one
  // the symbol starts in set B.
  if (auto start = setSwitch(0)) {
    set = *start;
    i = 2;
  }
  std::vector<int> values{set == A ? 103 : set == B ? 104 : 105};
  bool data = false;
  while (i < value.size()) {
    if (auto to = setSwitch(i)) {
      values.push_back(*to == A ? 101 : *to == B ? 100 : 99);
      set = *to;
      i += 2;
      continue;
    }
    char32_t c = value[i];
    if (set == C) {
      auto digit = [](char32_t d) { return d >= U'0' && d <= U'9'; };
      // Set C packs two digits into each value, so an odd digit, or anything but digits before the
      // next switch, makes the whole value invalid.
      if (i + 1 >= value.size() || !digit(c) || !digit(value[i + 1])) return std::nullopt;
      values.push_back(static_cast<int>((c - U'0') * 10 + (value[i + 1] - U'0')));
      i += 2;
    } else if (set == B) {
      if (c < 32 || c > 126) return std::nullopt;
      values.push_back(static_cast<int>(c) - 32);
      ++i;
    } else {
      if (c > 95) return std::nullopt;
      // Set A holds control characters after the printable ones: a line feed (10) becomes 74 and
      // 'A' (65) becomes 33.
      values.push_back(c < 32 ? static_cast<int>(c) + 64 : static_cast<int>(c) - 32);
      ++i;
    }
    // Switches skip this line through continue, so "{C" alone still counts as empty.
    data = true;
  }
  if (!data) return std::nullopt;  // a symbol of no characters says nothing
  return values;
}

int code128Check(const std::vector<int>& values) { return data::code128Check(values); }

std::vector<bool> code128Modules(const std::vector<int>& values) {
  std::vector<bool> modules;
  bool bar = true;
  for (int width : data::code128Widths(values)) {
    // The widths are runs that alternate between bar and space, starting with a bar: 2, 1, 1
    // becomes true, true, false, true.
    modules.insert(modules.end(), static_cast<std::size_t>(width), bar);
    bar = !bar;
  }
  return modules;
}

std::optional<Bytes> code128Command(std::u32string_view value) {
  constexpr std::size_t kMaxChars = 40;
  // The values are worked out only to test the text; the printer gets the characters themselves
  // and encodes them. The 40 characters include any set switches.
  if (value.size() > kMaxChars || !code128Values(value)) return std::nullopt;
  // A valid value holds only characters below 128, so each is its own byte.
  Bytes data = "{B";
  // The data starts with "{B", so a value that begins with its own "{C" starts in set B and
  // switches at once.
  for (char32_t c : value) data += static_cast<char>(c & 0x7F);
  Bytes out;
  // Height of 80 dots, modules 2 dots wide and the readable text below the bars, all set before
  // the symbol is printed.
  out += three(cmd::GS, 'h', 80);
  out += three(cmd::GS, 'w', 2);
  out += three(cmd::GS, 'H', 2);
  out += three(cmd::GS, 'k', 73);
  // This form of GS k takes a length byte instead of a closing zero. With at most 40 characters
  // plus "{B" it is 42 or less.
  out += static_cast<char>(data.size());
  out += data;
  return out;
}

Bytes qrCommand(std::u32string_view value) {
  // UTF-8, not each character's low seven bits: a scanner reads the name as it was written.
  Bytes data = utf8(value.substr(0, 200));
  // The length also counts the three bytes 49, 80, 48 ahead of the data. 300 bytes of data give
  // 303, sent low byte first as 47 and 1.
  std::size_t stored = data.size() + 3;
  Bytes out;
  // Model, module size and error correction come first, then the data is stored, and only the last
  // command prints it. The two bytes after 'k' are the length of what follows and must change with
  // it.
  out += Bytes{cmd::GS, '(', 'k', 4, 0, 49, 65, 50, 0};
  out += Bytes{cmd::GS, '(', 'k', 3, 0, 49, 67, 6};
  out += Bytes{cmd::GS, '(', 'k', 3, 0, 49, 69, 49};
  out += Bytes{cmd::GS, '(', 'k', static_cast<char>(stored & 0xFF), static_cast<char>((stored >> 8) & 0xFF), 49, 80, 48};
  out += data;
  out += Bytes{cmd::GS, '(', 'k', 3, 0, 49, 81, 48};
  return out;
}

Bytes wrapJob(std::string_view body, const JobOptions& options) {
  // Clamped while still a double, as a huge value would not fit an int. 2.9 gives 2 copies, 0
  // gives 1, 10 gives 3 and NaN gives 1.
  const int copies = std::isfinite(options.copies)
                         ? static_cast<int>(std::clamp(std::floor(options.copies), 1.0, 3.0))
                         : 1;
  const double feed = std::isfinite(options.feed) ? options.feed : 3;
  Bytes out = cmd::initialise();
  for (int copy = 0; copy < copies; ++copy) {
    // Styles or alignment left on by the body would otherwise carry over into the next copy.
    if (copy > 0) out += cmd::initialise();
    out.append(body);
    if (feed > 0) out += cmd::feedLines(feed);
    if (options.cut) out += cmd::cut();
  }
  // Outside the loop, so three copies still open the drawer once.
  if (options.drawer) out += cmd::cashDrawer();
  return out;
}

std::optional<TestBody> testBodyNamed(std::string_view name) {
  if (name == "styles") return TestBody::styles;
  if (name == "codePage") return TestBody::codePage;
  if (name == "feed") return TestBody::feed;
  if (name == "barcode") return TestBody::barcode;
  return std::nullopt;
}

namespace {

// The address the test page's QR symbol holds: short, so any printer's QR store takes it.
constexpr std::u32string_view kTestAddress = U"https://vorntarvik.com";

// The line feed is added after encoding, because encodeText would make a '?' of it.
Bytes line(std::u32string_view text, CodePage page) { return encodeText(text, page) + cmd::LF; }

}  // namespace

// The body begins with its code page but no reset; wrapJob's reset has to come before it, or it
// would undo that choice.
Bytes testBody(TestBody which, CodePage page, bool cut) {
  using cmd::Align;
  Bytes out = cmd::selectCodePage(page);
  switch (which) {
    case TestBody::styles:
      out += cmd::align(Align::left) + line(U"Left aligned", page);
      out += cmd::align(Align::center) + line(U"Centre aligned", page);
      out += cmd::align(Align::right) + line(U"Right aligned", page);
      out += cmd::align(Align::left);
      // Each style is switched off right after its line, so the next sample shows one style only.
      out += cmd::bold(true) + line(U"Bold text", page) + cmd::bold(false);
      out += cmd::size(2) + line(U"Double size", page) + cmd::size(1);
      out += cmd::underline(true) + line(U"Underlined text", page) + cmd::underline(false);
      out += line(U"Normal text again", page);
      break;
    case TestBody::codePage: {
      out += "Code page " + std::to_string(codePageNumber(page)) + cmd::LF;
      static constexpr char kHex[] = "0123456789ABCDEF";
      // Sixteen rows of eight raw bytes, labelled 80, 88 and so on up to F8. They bypass
      // encodeText so that the paper shows what the printer itself holds at each position.
      for (int run = 128; run < 256; run += 8) {
        out += kHex[run >> 4];
        out += kHex[run & 0xF];
        out += ": ";
        for (int b = run; b < run + 8; ++b) {
          out += static_cast<char>(b);
          out += ' ';
        }
        out += cmd::LF;
      }
      break;
    }
    case TestBody::feed:
      out += cmd::align(Align::center);
      // Only the text depends on cut here. The feed and the cut come from wrapJob, and the 3
      // matches the default feed of JobOptions.
      out += line(cut ? U"Feed 3 lines and cut" : U"Feed test, cut is off", page);
      out += cmd::align(Align::left);
      break;
    case TestBody::barcode:
      out += cmd::align(Align::center);
      out += line(U"CODE128", page);
      // The dereference relies on the literal being a valid set B value; it must stay so when the
      // sample text is changed.
      out += *code128Command(U"VORN-12345") + cmd::LF;
      out += line(U"QR code", page);
      out += qrCommand(kTestAddress) + cmd::LF;
      out += cmd::align(Align::left);
      break;
  }
  return out;
}

}  // namespace vorn::host::printing::receipts
