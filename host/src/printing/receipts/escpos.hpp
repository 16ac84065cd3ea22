// The ESC/POS encoder: paper geometry, the three code pages and how text becomes bytes in
// them, the fixed command sequences, Code 128 and QR symbols and the job wrapper (reset,
// copies, feed, cut, drawer). Byte strings are std::string. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::host::printing::receipts {

using Bytes = std::string;

struct Paper {
  int mm;     // 58 or 80
  int dots;   // 384 or 576
  int chars;  // 32 or 48, font A at 12 dots a character
};
std::optional<Paper> paperOf(int mm);

enum class CodePage { cp858, cp437, cp1252 };
std::optional<CodePage> codePageNamed(std::string_view name);
int escTNumber(CodePage page);
int codePageNumber(CodePage page);  // 858, 437, 1252

// One character: itself for 32..126, else 128 plus its place in the page's table.
std::optional<std::uint8_t> encodeChar(char32_t c, CodePage page);
// Its byte, else its replacement (quotes, dashes, ellipsis, spaces) when that encodes whole.
std::optional<Bytes> encodeWithReplacement(char32_t c, CodePage page);
// Every character, line breaks aside, encodes with replacement.
bool canEncodeText(std::u32string_view text, CodePage page);
// Each character encoded with replacement; one that cannot be becomes '?'.
Bytes encodeText(std::u32string_view text, CodePage page);
std::optional<char32_t> decodeByte(std::uint8_t b, CodePage page);

namespace cmd {
inline constexpr char ESC = 0x1B, GS = 0x1D, LF = 0x0A;
enum class Align { left = 0, center = 1, right = 2 };
Bytes initialise();
Bytes selectCodePage(CodePage page);
Bytes align(Align a);
Bytes bold(bool on);
Bytes underline(bool on);
Bytes size(int size);  // double width and height for 2, normal for anything else
Bytes feedLines(double lines);
Bytes cut();
Bytes cashDrawer();
// One raster band of GS v 0: `rows` rows of `bytesPerRow` bytes each.
Bytes rasterBand(int bytesPerRow, int rows, std::string_view data);
}  // namespace cmd

// Code 128 symbol values of a value (start, data and set switches, without the check value),
// or nothing when the value cannot be a Code 128 symbol.
std::optional<std::vector<int>> code128Values(std::u32string_view value);
// The check value: the start plus each value times its position, modulo 103.
int code128Check(const std::vector<int>& values);
// The symbol's modules, left to right, true for a bar: the values, the check value and the
// stop pattern, each by the standard width table.
std::vector<bool> code128Modules(const std::vector<int>& values);
// The printer's Code 128 (set B), or nothing for a value that is no valid symbol or is longer
// than 40 characters: those print as text.
std::optional<Bytes> code128Command(std::u32string_view value);
// The QR symbol of the first 200 characters of the value, stored as UTF-8.
Bytes qrCommand(std::u32string_view value);

struct JobOptions {
  double copies = 1;  // floored and kept within 1..3
  bool cut = true;
  bool drawer = false;
  double feed = 3;  // lines before the cut
};
// Reset, then each copy (a reset between copies) with its feed and cut, then the drawer once.
Bytes wrapJob(std::string_view body, const JobOptions& options);

// The printer settings page's test bodies (the job wrapper is added by the caller).
enum class TestBody { styles, codePage, feed, barcode };
std::optional<TestBody> testBodyNamed(std::string_view name);
Bytes testBody(TestBody which, CodePage page, bool cut);

}  // namespace vorn::host::printing::receipts
