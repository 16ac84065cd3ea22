// The CSV writer every file of the system for a spreadsheet goes through (report files, the
// data export, the import pages' error and check files): cells guarded against being run as
// formulas, quoted where needed, CR LF after every row. Pure functions; safe on any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::data {

using CsvRow = std::vector<std::string>;

// An amount as the shop or a plain file writes one: an optional "-" or "(-)" with blanks,
// then a plain decimal (digits, optionally a point and digits) or a grouped amount in one of
// the display number formats (1,234.50 / 1,23,456.78 / 1.234,50 / 1.23.456,78 / 1 234,50).
bool isPlainNumber(std::string_view text);

// Whether a spreadsheet program would take the cell for a formula: it begins with "=", "+",
// "-", "@", a tab or a carriage return and is not a plain number. Every file of cells a
// spreadsheet opens (CSV, the older Excel page) writes such a cell with a leading apostrophe.
bool spreadsheetFormulaLike(std::string_view text);

// One cell as written: a cell that begins with "=", "+", "-", "@", a tab or a carriage
// return and is not a plain number gets a leading apostrophe, so a spreadsheet shows it as
// text; a cell holding a double quote, comma, CR or LF is then enclosed in double quotes
// with inner quotes doubled.
std::string csvCell(std::string_view text);

// The rows joined by commas, each row ending with CR LF, the last one too; with
// `byteOrderMark` the text begins with U+FEFF. Cells are UTF-8 and written as they are.
std::string csvText(const std::vector<CsvRow>& rows, bool byteOrderMark);
// One row of csvText appended to `out`, for a writer that has its rows elsewhere.
void appendCsvRow(std::string& out, std::span<const std::string> row);

}  // namespace vorn::data
