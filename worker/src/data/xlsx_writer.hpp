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

#include "data/zip_writer.hpp"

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

// The same workbook written as it goes, cell by cell straight into the archive, for a
// caller whose rows are not Sheet rows: a large report is then never held a second time.
// Sheets are begun in the order of the names given; a cell's column is its place in the row.
class XlsxStream {
 public:
  // `expectedSize` reserves the archive's buffer; 0 lets it grow.
  XlsxStream(const std::vector<std::string>& sheetNames, std::size_t expectedSize = 0);

  // The next sheet: a width for each column (at least one) and the frozen rows.
  void beginSheet(const std::vector<double>& widths, std::size_t frozenRows);
  void beginRow(bool bold);
  // A text cell; an empty text leaves the cell out.
  void text(std::string_view text, CellAlign align);
  // A number cell; one that is not finite is written as its text.
  void number(double value, CellAlign align);
  void endRow();
  void endSheet();
  std::vector<std::uint8_t> finish();

 private:
  void cell(char style, std::string_view tail, std::string_view value, std::string_view close);

  ZipStream zip_;
  std::size_t sheets_ = 0;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool bold_ = false;
  std::vector<std::string> letters_;
  char rowNumber_[24] = {};
  std::size_t rowNumberSize_ = 0;
};

}  // namespace vorn::data
