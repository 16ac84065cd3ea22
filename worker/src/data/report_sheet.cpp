/*
 * Turns a report given as JSON into a ReportDoc and lays it out as spreadsheet rows, workbook
 * bytes or CSV text. reportDocFromJson does the tolerant reading, so the layout functions take the
 * texts as they stand. Sheet and workbook put the cells of report rows through reportCellNumber,
 * while the CSV keeps them as text. Each layout exists twice: reportSheet and reportTextGrid build
 * rows in memory, reportWorkbook and reportCsv write the same content directly, so a change to one
 * of a pair has to be made in the other. amountText needs no document and formats a single amount.
 */
#include "data/report_sheet.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace vorn::data {

namespace {

using nlohmann::json;

bool reportDigit(char c) { return c >= '0' && c <= '9'; }

// Empty text is refused explicitly, because all_of is true of an empty range. The forms below rely
// on it: "1234." fails for having nothing after its point.
bool reportAllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), reportDigit);
}

// Gives a view into the caller's text, valid only as long as that text is. Blanks alone end as an
// empty view.
std::string_view reportTrim(std::string_view text) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Digits grouped by commas in threes after one to three digits, optionally a point and
// digits; at least one comma (a number without one is read by the other two forms).
bool reportCommaGrouped(std::string_view text) {
  // Without a point, find gives npos and substr(0, npos) is the whole text, so the next line
  // serves both cases.
  const std::size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  if (point != std::string_view::npos && !reportAllDigits(text.substr(point + 1))) return false;
  // The position of the first comma is also the count of digits before it: "1234,567" has 4 and is
  // refused.
  const std::size_t first = whole.find(',');
  if (first == std::string_view::npos || first == 0 || first > 3) return false;
  if (!reportAllDigits(whole.substr(0, first))) return false;
  std::string_view rest = whole.substr(first);
  // Each pass takes one comma and three digits. "1,234,567" leaves ",234,567", then ",567", then
  // nothing; "1,23,456" stops at once, since "23," is not three digits.
  while (!rest.empty()) {
    if (rest.size() < 4 || rest[0] != ',' || !reportAllDigits(rest.substr(1, 3))) return false;
    rest.remove_prefix(4);
  }
  return true;
}

// A second point fails because it falls in the part that must be digits alone. Leading noughts are
// accepted in this form, so "0.00" is a number although "0" stays text.
bool reportPointDecimal(std::string_view text) {
  const std::size_t point = text.find('.');
  return point != std::string_view::npos && reportAllDigits(text.substr(0, point)) &&
         reportAllDigits(text.substr(point + 1));
}

// The digit check comes first, so front() never meets an empty text. Refusing a leading nought
// keeps a code such as "0123" as written.
bool reportShortWhole(std::string_view text) {
  return reportAllDigits(text) && text.size() <= 9 && text.front() != '0';
}

// Null, booleans, arrays and objects give empty text; callers pass a null default for a missing
// key and so get the same. Integers are tested first because is_number is true of them too.
std::string reportTextOf(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number()) return value.dump();
  return "";
}

// An unusable item still adds an empty text, so the cells after it keep their columns.
std::vector<std::string> reportTextsOf(const json& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const json& item : list) out.push_back(reportTextOf(item));
  return out;
}

bool reportBoldKind(std::string_view kind) {
  return kind == "group" || kind == "total" || kind == "summary";
}

// The cells made here are strings whatever they look like: a footer line "1,234.50" does not
// become a number.
SheetRow reportTextRow(std::vector<std::string> texts, bool bold,
                       std::vector<CellAlign> align = {}) {
  SheetRow row;
  for (std::string& text : texts) row.cells.emplace_back(std::move(text));
  row.bold = bold;
  row.align = std::move(align);
  return row;
}

}  // namespace

bool ReportDoc::hasGroups() const {
  return std::any_of(columns.begin(), columns.end(),
                     [](const ReportColumn& c) { return !c.group.empty(); });
}

ReportDoc reportDocFromJson(const json& given) {
  // value() throws on JSON that is not an object, so anything else is read as an empty document.
  const json doc = given.is_object() ? given : json::object();
  ReportDoc out;
  out.title = reportTextOf(doc.value("title", json()));
  out.subtitle = reportTextOf(doc.value("subtitle", json()));
  // Compared and not converted: a missing key, 1 or "true" gives false without an exception.
  out.landscape = doc.value("landscape", json()) == true;
  if (const auto columns = doc.find("columns"); columns != doc.end() && columns->is_array()) {
    for (const json& c : *columns) {
      if (!c.is_object()) continue;
      ReportColumn column;
      column.key = reportTextOf(c.value("key", json()));
      column.label = reportTextOf(c.value("label", json()));
      const std::string align = reportTextOf(c.value("align", json()));
      column.align = align == "right" || align == "center" ? align : "left";
      column.group = reportTextOf(c.value("group", json()));
      column.tone = reportTextOf(c.value("tone", json()));
      out.columns.push_back(std::move(column));
    }
  }
  if (const auto rows = doc.find("rows"); rows != doc.end() && rows->is_array()) {
    for (const json& r : *rows) {
      if (!r.is_object()) continue;
      ReportRow row;
      const std::string kind = reportTextOf(r.value("kind", json()));
      // A missing kind keeps the default "row"; an unknown one is kept and is not bold.
      if (!kind.empty()) row.kind = kind;
      row.cells = reportTextsOf(r.value("cells", json()));
      if (const auto strong = r.find("strong"); strong != r.end() && strong->is_array()) {
        for (const json& at : *strong)
          if (at.is_number_integer() && at.get<std::int64_t>() >= 0)
            row.strong.push_back(at.get<std::size_t>());
      }
      // Starts as an object, so a row without these keys holds {} and not null.
      row.extra = json::object();
      for (const char* key : {"ref", "drill", "tone"})
        if (r.contains(key)) row.extra[key] = r[key];
      out.rows.push_back(std::move(row));
    }
  }
  out.footer = reportTextsOf(doc.value("footer", json()));
  return out;
}

// The sign is peeled off, the rest is matched against the three forms, and only then converted:
// "(-) 1,234.50" becomes "1,234.50", then "1234.50", then -1234.5. Blanks after a plain "-" are
// not skipped, so "- 5" stays text.
std::optional<double> reportCellNumber(std::string_view cell) {
  std::string_view text = reportTrim(cell);
  bool negative = false;
  if (text.starts_with("(-)")) {
    negative = true;
    text.remove_prefix(3);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  } else if (text.starts_with('-')) {
    negative = true;
    text.remove_prefix(1);
  }
  // Each of the three forms begins with a digit: most text cells end here.
  if (text.empty() || !reportDigit(text.front())) return std::nullopt;
  // Must come before the conversion: from_chars stops at the first character it cannot use, so
  // "12-13" would read as 12.
  if (!reportCommaGrouped(text) && !reportPointDecimal(text) && !reportShortWhole(text))
    return std::nullopt;
  // The digits without their group commas; on the stack for any amount a report holds.
  char shortPlain[64];
  // Declared outside the branch because plain is a view into it and is read after the branch ends.
  std::string longPlain;
  std::string_view plain;
  // Dropping commas only shortens the text, so whatever passes this test fits the array.
  if (text.size() <= sizeof shortPlain) {
    std::size_t n = 0;
    for (char c : text)
      if (c != ',') shortPlain[n++] = c;
    plain = std::string_view(shortPlain, n);
  } else {
    for (char c : text)
      if (c != ',') longPlain.push_back(c);
    plain = longPlain;
  }
  double value = 0;
  if (std::from_chars(plain.data(), plain.data() + plain.size(), value).ec != std::errc()) {
    // Beyond a double either way: strtod's infinity or nought.
    value = std::strtod(std::string(plain).c_str(), nullptr);
  }
  if (value == 0) return 0.0;  // never a negative nought
  return negative ? -value : value;
}

Sheet reportSheet(const ReportDoc& doc, const std::vector<std::string>& headingLines) {
  Sheet sheet;
  sheet.name = doc.title;
  for (std::size_t i = 0; i < headingLines.size(); ++i)
    sheet.rows.push_back(reportTextRow({headingLines[i]}, i == 0));
  sheet.rows.push_back(reportTextRow({doc.title}, true));
  sheet.rows.push_back(reportTextRow({doc.subtitle}, false));

  std::vector<CellAlign> align;
  std::vector<std::string> labels;
  for (const ReportColumn& column : doc.columns) {
    align.push_back(cellAlign(column.align));
    labels.push_back(column.label);
  }
  if (doc.hasGroups()) {
    std::vector<std::string> groups;
    for (const ReportColumn& column : doc.columns) groups.push_back(column.group);
    sheet.rows.push_back(reportTextRow(
        std::move(groups), true, std::vector<CellAlign>(doc.columns.size(), CellAlign::center)));
  }
  sheet.rows.push_back(reportTextRow(labels, true, align));
  // Counted here, before the report's rows join: two heading lines, title, subtitle, groups and
  // labels make 6.
  sheet.frozenRows = sheet.rows.size();

  // Widths from the texts as the report shows them, before amounts become numbers.
  std::vector<std::size_t> longest;
  // Grows on demand, since a row may hold more cells than there are columns; the widest row
  // decides how many widths there are.
  auto measure = [&longest](std::size_t column, std::string_view text) {
    if (longest.size() <= column) longest.resize(column + 1, 0);
    longest[column] = std::max(longest[column], longestLine(text));
  };
  // std::get would throw on a cell holding a number, so this loop has to stay ahead of the
  // report's rows. Until here the cells are all texts.
  for (const SheetRow& row : sheet.rows)
    for (std::size_t c = 0; c < row.cells.size(); ++c)
      measure(c, std::get<std::string>(row.cells[c]));

  for (const ReportRow& source : doc.rows) {
    SheetRow row;
    row.bold = reportBoldKind(source.kind);
    row.align = align;
    row.cells.reserve(source.cells.size());
    for (std::size_t c = 0; c < source.cells.size(); ++c) {
      const std::string& text = source.cells[c];
      // Measured as text, so "1,234.50" counts 8 characters although its cell then holds 1234.5.
      measure(c, text);
      if (std::optional<double> number = reportCellNumber(text)) {
        row.cells.emplace_back(*number);
      } else {
        row.cells.emplace_back(text);
      }
    }
    sheet.rows.push_back(std::move(row));
  }
  for (const std::string& line : doc.footer) {
    measure(0, line);
    sheet.rows.push_back(reportTextRow({line}, false));
  }
  for (std::size_t length : longest) sheet.widths.push_back(measuredWidth(length));
  return sheet;
}

// reportSheet's workbook written straight into the archive, without the sheet between:
// the same rows, widths and cells, so the same bytes as xlsxBytes({reportSheet(...)}).
std::vector<std::uint8_t> reportWorkbook(const ReportDoc& doc,
                                         const std::vector<std::string>& headingLines) {
  std::vector<CellAlign> align;
  for (const ReportColumn& column : doc.columns) align.push_back(cellAlign(column.align));
  const bool groups = doc.hasGroups();

  // The document is walked twice: beginSheet takes the widths before any row is written, so
  // everything is measured first and written after.
  std::vector<std::size_t> longest;
  auto measure = [&longest](std::size_t column, std::string_view text) {
    if (longest.size() <= column) longest.resize(column + 1, 0);
    longest[column] = std::max(longest[column], longestLine(text));
  };
  for (const std::string& line : headingLines) measure(0, line);
  measure(0, doc.title);
  measure(0, doc.subtitle);
  for (std::size_t c = 0; c < doc.columns.size(); ++c) {
    if (groups) measure(c, doc.columns[c].group);
    measure(c, doc.columns[c].label);
  }
  // A cell's markup is under 80 bytes besides its text.
  std::size_t size = 8192 + 80 * doc.columns.size();
  for (const ReportRow& row : doc.rows) {
    size += 24;
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      measure(c, row.cells[c]);
      size += 80 + row.cells[c].size();
    }
  }
  for (const std::string& line : doc.footer) {
    measure(0, line);
    // The same reckoning as for a report row: 24 for the row and 80 for its one cell.
    size += 104 + line.size();
  }
  std::vector<double> widths;
  for (std::size_t length : longest) widths.push_back(measuredWidth(length));

  XlsxStream out({doc.title}, size);
  // The 3 are title, subtitle and labels. reportSheet counts its finished header rows, but here
  // none is written yet, so a header row added below must be added to this sum too.
  out.beginSheet(widths, headingLines.size() + 3 + (groups ? 1 : 0));
  auto textRow = [&out](std::string_view text, bool bold) {
    out.beginRow(bold);
    out.text(text, CellAlign::left);
    out.endRow();
  };
  for (std::size_t i = 0; i < headingLines.size(); ++i) textRow(headingLines[i], i == 0);
  textRow(doc.title, true);
  textRow(doc.subtitle, false);
  if (groups) {
    out.beginRow(true);
    for (const ReportColumn& column : doc.columns) out.text(column.group, CellAlign::center);
    out.endRow();
  }
  out.beginRow(true);
  for (std::size_t c = 0; c < doc.columns.size(); ++c) out.text(doc.columns[c].label, align[c]);
  out.endRow();
  for (const ReportRow& row : doc.rows) {
    out.beginRow(reportBoldKind(row.kind));
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      // With 3 columns and 5 cells, positions 3 and 4 have no alignment of their own and go left.
      const CellAlign cellAlignment = c < align.size() ? align[c] : CellAlign::left;
      if (std::optional<double> number = reportCellNumber(row.cells[c])) {
        out.number(*number, cellAlignment);
      } else {
        out.text(row.cells[c], cellAlignment);
      }
    }
    out.endRow();
  }
  for (const std::string& line : doc.footer) textRow(line, false);
  out.endSheet();
  return out.finish();
}

std::vector<CsvRow> reportTextGrid(const ReportDoc& doc) {
  std::vector<CsvRow> grid;
  // The 4 is the most that can stand above the rows: title, subtitle, groups and labels.
  grid.reserve(doc.rows.size() + doc.footer.size() + 4);
  grid.push_back({doc.title});
  grid.push_back({doc.subtitle});
  if (doc.hasGroups()) {
    CsvRow groups;
    for (const ReportColumn& column : doc.columns) groups.push_back(column.group);
    grid.push_back(std::move(groups));
  }
  CsvRow labels;
  for (const ReportColumn& column : doc.columns) labels.push_back(column.label);
  grid.push_back(std::move(labels));
  for (const ReportRow& row : doc.rows) grid.push_back(row.cells);
  for (const std::string& line : doc.footer) grid.push_back({line});
  return grid;
}

// reportTextGrid through csvText, written from the document without the grid between.
std::string reportCsv(const ReportDoc& doc) {
  // Only a reservation: doubled quotes can take the text past it, and the string then grows.
  std::size_t size = 64 + doc.title.size() + doc.subtitle.size();
  for (const ReportColumn& column : doc.columns)
    size += 8 + column.label.size() + column.group.size();
  for (const ReportRow& row : doc.rows) {
    size += 2 + row.cells.size();
    for (const std::string& cell : row.cells) size += cell.size() + 3;
  }
  for (const std::string& line : doc.footer) size += 5 + line.size();
  std::string out;
  out.reserve(size);
  // Assigned and not appended, so it has to stay ahead of the first row.
  out = "\xEF\xBB\xBF";
  // Pointer and length make a row of one cell from the title itself, without building a CsvRow.
  appendCsvRow(out, {&doc.title, 1});
  appendCsvRow(out, {&doc.subtitle, 1});
  if (doc.hasGroups()) {
    CsvRow groups;
    for (const ReportColumn& column : doc.columns) groups.push_back(column.group);
    appendCsvRow(out, groups);
  }
  CsvRow labels;
  for (const ReportColumn& column : doc.columns) labels.push_back(column.label);
  appendCsvRow(out, labels);
  for (const ReportRow& row : doc.rows) appendCsvRow(out, row.cells);
  for (const std::string& line : doc.footer) appendCsvRow(out, {&line, 1});
  return out;
}

std::string amountText(Money minor) {
  assertMoney(minor);
  // Dividing the magnitude keeps the sign out of both parts: -105 gives 1 and 5, padded to "05",
  // so "-1.05". The sign is written apart because -5 has 0 whole units, which could not carry it.
  const std::uint64_t size =
      minor < 0 ? static_cast<std::uint64_t>(-minor) : static_cast<std::uint64_t>(minor);
  std::string cents = std::to_string(size % 100);
  if (cents.size() < 2) cents.insert(cents.begin(), '0');
  return (minor < 0 ? "-" : "") + std::to_string(size / 100) + "." + cents;
}

}  // namespace vorn::data
