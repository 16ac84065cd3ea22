// ESC/POS bytes as readable text for the receipt tests: commands by their letters with their
// parameters in hex, printable runs in quotes, a new line after every LF, and raster bands
// drawn as rows of '#' (black) and '.' (white), so a whole receipt compares as one text.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vorn::host::testing {

inline std::string hexBytes(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

inline std::string escposDump(std::string_view b) {
  std::string out;
  std::string text;
  auto word = [&](const std::string& w) {
    if (!out.empty() && out.back() != '\n') out += ' ';
    out += w;
  };
  auto flushText = [&] {
    if (!text.empty()) word('"' + text + '"');
    text.clear();
  };
  auto byte = [&](std::size_t i) -> unsigned { return i < b.size() ? static_cast<unsigned char>(b[i]) : 0u; };
  auto params = [&](std::size_t from, std::size_t n) { return hexBytes(b.substr(from, n)); };
  std::size_t i = 0;
  while (i < b.size()) {
    const unsigned c = byte(i);
    if (c >= 0x20 && c <= 0x7E) {
      text += static_cast<char>(c);
      ++i;
      continue;
    }
    flushText();
    if (c == 0x0A) {
      word("LF");
      out += '\n';
      ++i;
    } else if (c == 0x1B) {
      const char x = static_cast<char>(byte(i + 1));
      const std::size_t n = x == '@' ? 0 : x == 'p' ? 3 : 1;
      word(std::string("ESC ") + x + (n ? " " + params(i + 2, n) : ""));
      i += 2 + n;
    } else if (c == 0x1D && byte(i + 1) == 'k') {
      const std::size_t n = byte(i + 3);
      word("GS k " + params(i + 2, 2) + " \"" + std::string(b.substr(i + 4, n)) + '"');
      i += 4 + n;
    } else if (c == 0x1D && byte(i + 1) == '(') {
      const std::size_t n = byte(i + 3) + 256 * byte(i + 4);
      // The store function (31 50 30) carries the symbol's data: shown as text.
      const bool store = n > 3 && byte(i + 6) == 0x50;
      word("GS ( k " + params(i + 3, 2) + " " + params(i + 5, store ? 3 : n));
      if (store) word('"' + std::string(b.substr(i + 8, n - 3)) + '"');
      i += 5 + n;
    } else if (c == 0x1D && byte(i + 1) == 'v') {
      const std::size_t x = byte(i + 4) + 256 * byte(i + 5), y = byte(i + 6) + 256 * byte(i + 7);
      word("GS v 0 x=" + std::to_string(x) + " y=" + std::to_string(y));
      out += '\n';
      for (std::size_t row = 0; row < y; ++row) {
        for (std::size_t col = 0; col < x; ++col)
          for (int bit = 7; bit >= 0; --bit) out += (byte(i + 8 + row * x + col) >> bit) & 1 ? '#' : '.';
        out += '\n';
      }
      i += 8 + x * y;
    } else if (c == 0x1D) {
      const char x = static_cast<char>(byte(i + 1));
      const std::size_t n = x == 'V' ? 2 : 1;
      word(std::string("GS ") + x + " " + params(i + 2, n));
      i += 2 + n;
    } else {
      word(params(i, 1));
      ++i;
    }
  }
  flushText();
  return out;
}

}  // namespace vorn::host::testing
