// The XLSX writer: an Office Open XML workbook of one or more sheets, written by hand into a
// stored ZIP (zip_writer.hpp) with no spreadsheet library. Cells are texts (inline strings)
// or numbers; eight fixed cell formats give left, right and centre text, bold, and numbers
// with thousands separators and two decimals. Pure; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorn::data {

enum class CellAlign { left, right, center };

using SheetCell = std::variant<std::string, double>;

struct SheetRow {
  std::vector<SheetCell> cells;
  bool bold = false;
  // Per cell; missing entries are left-aligned.
  std::vector<CellAlign> align;
};

struct Sheet {
  std::string name;
  std::vector<SheetRow> rows;
  // Per column in characters; columns past the list get the measured width.
  std::vector<double> widths;
  // Rows at the top that stay in view while the rest scrolls; 0 freezes nothing.
  std::size_t frozenRows = 0;
};

// "left", "right" or "center"; anything else is left.
CellAlign cellAlign(std::string_view name);

// A sheet name as a spreadsheet accepts it: [ ] : * ? / \ become blanks, white space runs one
// blank, trimmed, outer apostrophes dropped, cut to 31 characters and trimmed again;
// "Sheet1" when nothing is left.
std::string cleanSheetName(std::string_view name);
// The names of a workbook's sheets, each cleaned and made unique without regard to case: a
// repeat becomes its first 28 characters, a blank and 2, 3 ... until it is free.
std::vector<std::string> sheetNames(const std::vector<std::string>& names);

// The width of a column from its cell texts: the longest line (cells split at line feeds),
// in characters, plus 2, at least 10 and at most 48.
double measuredWidth(std::size_t longestLine);
// Characters in a UTF-8 text's longest line.
std::size_t longestLine(std::string_view text);

// A text as XML character data: control characters other than tab, LF and CR and the
// non-characters U+FFFE and U+FFFF removed; & < > and " escaped.
void appendXmlText(std::string& out, std::string_view text);

// The column letters of a 0-based column: A .. Z, AA, AB ...
std::string columnLetters(std::size_t column);

// The workbook's bytes. Sheet names are made unique as sheetNames() says.
std::vector<std::uint8_t> xlsxBytes(const std::vector<Sheet>& sheets);

}  // namespace vorn::data
