// The report document as the writers take it, and the two layouts every report export is
// made of: the report sheet (an XLSX workbook of one sheet) and the report text grid (the
// rows of its CSV file). Also the two readings of amounts in exports: a report cell read as
// a number, and the amount text of the data export. Pure; safe on any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/csv_writer.hpp"
#include "data/money.hpp"
#include "data/xlsx_writer.hpp"

namespace vorn::data {

struct ReportColumn {
  std::string key;
  std::string label;           // may hold a line break
  std::string align = "left";  // "left", "right" or "center"
  std::string group = {};         // a heading shared by adjacent columns; empty for none
  std::string tone = {};          // a colour hint for the screen
};

struct ReportRow {
  // "group", "child", "row", "manual", "total" or "summary".
  std::string kind = "row";
  std::vector<std::string> cells;
  std::vector<std::size_t> strong = {};  // cell positions written in bold (the HTML page only)
  nlohmann::json extra = {};           // ref, drill and tone: kept for the screen, unused by the files
};

struct ReportDoc {
  std::string title;
  std::string subtitle;
  bool landscape = false;
  std::vector<ReportColumn> columns;
  std::vector<ReportRow> rows;
  std::vector<std::string> footer;

  bool hasGroups() const;
};

// Reads a document as the pages send it; missing parts are empty, a cell that is a number
// is taken as its text, anything else that is not text as an empty text.
ReportDoc reportDocFromJson(const nlohmann::json& doc);

// A report cell read as a number: trimmed; a leading "(-)" with any blanks after it, or a
// leading "-", makes it negative; the rest must be digits grouped by commas in threes after
// one to three digits (optionally a point and digits), digits with a point and digits, or a
// whole number of 1 to 9 digits that does not begin with 0. Anything else stays text.
std::optional<double> reportCellNumber(std::string_view cell);

// The sheet: one row per heading line (the first bold), the title (bold), the subtitle, the
// header rows (the group row when any column has one, then the labels; bold), the report's
// rows (numbers where the cells read as numbers; bold for group, total and summary) and
// the footer lines; frozen under the header rows, named after the title.
Sheet reportSheet(const ReportDoc& doc, const std::vector<std::string>& headingLines);
std::vector<std::uint8_t> reportWorkbook(const ReportDoc& doc,
                                         const std::vector<std::string>& headingLines);

// The rows of the report's CSV file: the title, the subtitle, the group row when any column
// has a group (each column's group or empty), the labels, every row's cells, every footer
// line, each alone in its row where it is one text.
std::vector<CsvRow> reportTextGrid(const ReportDoc& doc);
// The grid through the CSV writer with a byte-order mark.
std::string reportCsv(const ReportDoc& doc);

// The amount text of exports: "-" for a negative amount, the whole units, a point and two
// digits of cents, no grouping: -5 is "-0.05".
std::string amountText(Money minor);

}  // namespace vorn::data
