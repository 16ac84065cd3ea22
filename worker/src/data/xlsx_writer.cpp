/*
 * Builds an .xlsx workbook in memory as a zip of XML parts. XlsxStream takes all sheet names up
 * front, because the constructor writes the parts that list the sheets before any sheet exists;
 * the caller then goes through beginSheet, beginRow, text or number per cell, endRow and endSheet,
 * and ends with finish. The row and column counters kept between those calls give each cell its
 * reference. Texts are stored inside their cells, so a sheet is written in one pass without a
 * shared string table. xlsxBytes drives the same stream from finished Sheet values, measuring the
 * columns that have no given width.
 */
#include "data/xlsx_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "data/collation.hpp"
#include "data/zip_writer.hpp"

namespace vorn::data {

namespace {

constexpr std::string_view kXmlDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kSheetMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kOfficeRelations =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

constexpr std::size_t kSheetNameLimit = 31;
// A stem of 28 characters leaves room for a space and a two-digit number within the 31 of
// kSheetNameLimit.
constexpr std::size_t kSheetRepeatStem = 28;
constexpr double kMinColumnWidth = 10;
constexpr double kMaxColumnWidth = 48;

// Cell formats of styles.xml: 0-2 text left/right/centre, 3-5 the same bold, 6 and 7
// numbers (plain, bold).
constexpr int kBoldStyleOffset = 3;

// A cell's markup besides its text is under kCellMarkup bytes; texts up to kShortText
// bytes are written with it in one piece.
constexpr std::size_t kCellMarkup = 160;
// Together with kCellMarkup this sizes the buffer in XlsxStream::cell, which copies without a
// bounds check; text sends longer values to the archive separately.
constexpr std::size_t kShortText = 96;

bool sheetSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool utf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `count` characters of a UTF-8 text.
std::string_view utf8FirstChars(std::string_view text, std::size_t count) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (utf8Continuation(text[i])) continue;
    // Cuts only where a new character begins, so a multi-byte one is never split: for two
    // characters of "aéb" the loop stops at the b and returns three bytes.
    if (chars == count) return text.substr(0, i);
    ++chars;
  }
  return text;
}

std::string_view sheetTrimmed(std::string_view text) {
  while (!text.empty() && sheetSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && sheetSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Gives the shortest digits that read back as the same double, with a point as decimal sign
// whatever the locale. The longest such text is 24 characters, so the buffer suffices. Callers
// deal with NaN and infinity beforehand or pass finite widths.
std::string xlsxNumberText(double value) {
  if (value == 0) return "0";  // also -0
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

// The text a cell shows, for measuring and for numbers that are not finite.
std::string xlsxShownText(const SheetCell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  const double value = std::get<double>(cell);
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return xlsxNumberText(value);
}

std::string contentTypesPart(std::size_t sheets) {
  std::string out(kXmlDeclaration);
  out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  out +=
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>";
  out += "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  out +=
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/"
      ">";
  // The part names must match those beginSheet gives its files, sheet1.xml onwards.
  for (std::size_t i = 1; i <= sheets; ++i) {
    out += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i) +
           ".xml\" "
           "ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  }
  out +=
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
  out += "</Types>";
  return out;
}

std::string packageRelationsPart() {
  std::string out(kXmlDeclaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  out += "<Relationship Id=\"rId1\" Type=\"" + std::string(kOfficeRelations) +
         "/officeDocument\" Target=\"xl/workbook.xml\"/>";
  out += "</Relationships>";
  return out;
}

std::string workbookPart(const std::vector<std::string>& names) {
  std::string out(kXmlDeclaration);
  out += "<workbook xmlns=\"" + std::string(kSheetMain) + "\" xmlns:r=\"" +
         std::string(kOfficeRelations) + "\"><sheets>";
  // Sheet i gets rId i+1, the id under which workbookRelationsPart points to its file; the two
  // loops must keep the same numbering.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    out += "<sheet name=\"";
    appendXmlText(out, names[i]);
    out += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
  }
  out += "</sheets></workbook>";
  return out;
}

std::string workbookRelationsPart(std::size_t sheets) {
  std::string out(kXmlDeclaration);
  out += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 1; i <= sheets; ++i) {
    const std::string n = std::to_string(i);
    out += "<Relationship Id=\"rId" + n + "\" Type=\"" + std::string(kOfficeRelations) +
           "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  // The styles take the first id after the sheets: with three sheets that is rId4.
  out += "<Relationship Id=\"rId" + std::to_string(sheets + 1) + "\" Type=\"" +
         std::string(kOfficeRelations) + "/styles\" Target=\"styles.xml\"/>";
  out += "</Relationships>";
  return out;
}

std::string stylesPart() {
  std::string out(kXmlDeclaration);
  out += "<styleSheet xmlns=\"" + std::string(kSheetMain) + "\">";
  out +=
      "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
      "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>";
  // Spreadsheet programs treat the first two fills as reserved, none and gray125, so both are
  // present though the cell formats use only fill 0.
  out +=
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills>";
  out +=
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>";
  out +=
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
      "borderId=\"0\"/></cellStyleXfs>";
  // The count must equal the number of entries in kFormats. A cell's s attribute is an index into
  // that list, so a new format goes at the end, or cellStyleOf, kBoldStyleOffset and the digits in
  // number must change too.
  out += "<cellXfs count=\"8\">";
  struct Format {
    int numFmt;
    int font;
    std::string_view horizontal;
  };
  constexpr Format kFormats[] = {{0, 0, "left"},  {0, 0, "right"}, {0, 0, "center"},
                                 {0, 1, "left"},  {0, 1, "right"}, {0, 1, "center"},
                                 {4, 0, "right"}, {4, 1, "right"}};
  for (const Format& f : kFormats) {
    out += "<xf numFmtId=\"" + std::to_string(f.numFmt) + "\" fontId=\"" + std::to_string(f.font) +
           "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
    if (f.numFmt != 0) out += " applyNumberFormat=\"1\"";
    if (f.font != 0) out += " applyFont=\"1\"";
    out += " applyAlignment=\"1\"><alignment horizontal=\"" + std::string(f.horizontal) +
           "\" vertical=\"top\" wrapText=\"1\"/></xf>";
  }
  out += "</cellXfs>";
  out +=
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
      "builtinId=\"0\"/></cellStyles>";
  out += "</styleSheet>";
  return out;
}

// A text as XML character data into `out` (a string or the archive): the runs that need
// nothing done are copied whole.
template <class Out>
void xmlTextInto(Out& out, std::string_view text) {
  // Start of the run not yet copied. For "a&b" the loop copies "a" and "&amp;" when it reaches the
  // ampersand and moves this to 2; the "b" goes out after the loop.
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes of multi-byte characters pass here too, except 0xEF, which may begin one of the two
    // noncharacters checked below.
    if (c >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"' && c != 0xEF) continue;
    std::string_view replacement;
    std::size_t taken = 1;
    if (c < 0x20) {
      // Tab, line feed and carriage return are the control characters XML 1.0 allows; they stay in
      // the run. Others fall through with an empty replacement and are dropped.
      if (c == '\t' || c == '\n' || c == '\r') continue;
    } else if (c == 0xEF) {
      // U+FFFE and U+FFFF: EF BF BE / EF BF BF.
      const bool nonCharacter = i + 2 < text.size() &&
                                static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                                (static_cast<unsigned char>(text[i + 2]) == 0xBE ||
                                 static_cast<unsigned char>(text[i + 2]) == 0xBF);
      if (!nonCharacter) continue;
      taken = 3;
    } else {
      // The double quote is escaped as well, because workbookPart puts sheet names inside an
      // attribute.
      replacement = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&quot;";
    }
    out.append(text.substr(from, i - from));
    out.append(replacement);
    // The loop's own increment takes the last byte, so a three-byte character moves i by two here.
    i += taken - 1;
    from = i + 1;
  }
  out.append(text.substr(from));
}

int cellStyleOf(CellAlign align) {
  switch (align) {
    case CellAlign::right:
      return 1;
    case CellAlign::center:
      return 2;
    case CellAlign::left:
      break;
  }
  return 0;
}

std::string worksheetHead(const std::vector<double>& widths, std::size_t frozenRows) {
  std::string out(kXmlDeclaration);
  out += "<worksheet xmlns=\"" + std::string(kSheetMain) + "\" xmlns:r=\"" +
         std::string(kOfficeRelations) + "\">";
  out += "<sheetViews><sheetView workbookViewId=\"0\"";
  // The pane splits below the frozen rows and scrolling starts at the next one: one frozen row
  // gives ySplit 1 and top left cell A2.
  if (frozenRows > 0) {
    const std::string split = std::to_string(frozenRows);
    out += "><pane ySplit=\"" + split + "\" topLeftCell=\"A" + std::to_string(frozenRows + 1) +
           "\" activePane=\"bottomLeft\" state=\"frozen\"/>"
           "<selection pane=\"bottomLeft\"/></sheetView>";
  } else {
    out += "/>";
  }
  out += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/><cols>";
  for (std::size_t c = 0; c < widths.size(); ++c) {
    const std::string n = std::to_string(c + 1);
    out += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + xlsxNumberText(widths[c]) +
           "\" customWidth=\"1\"/>";
  }
  // Left open on purpose: the rows follow, and endSheet closes both sheetData and worksheet.
  out += "</cols><sheetData>";
  return out;
}

}  // namespace

// Any name other than right or center, the empty one included, means left.
CellAlign cellAlign(std::string_view name) {
  if (name == "right") return CellAlign::right;
  if (name == "center") return CellAlign::center;
  return CellAlign::left;
}

// Works on bytes, which is fine for UTF-8 since the replaced characters are all ASCII. "Sales:
// 2024/25" becomes "Sales 2024 25".
std::string cleanSheetName(std::string_view name) {
  std::string replaced;
  for (char c : name) {
    const bool banned =
        c == '[' || c == ']' || c == ':' || c == '*' || c == '?' || c == '/' || c == '\\';
    replaced.push_back(banned || sheetSpace(c) ? ' ' : c);
  }
  std::string collapsed;
  for (char c : replaced) {
    if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed.push_back(c);
  }
  std::string_view out = sheetTrimmed(collapsed);
  while (out.starts_with('\'')) out.remove_prefix(1);
  while (out.ends_with('\'')) out.remove_suffix(1);
  // Trimmed again, as removing apostrophes or cutting at the limit can leave a space at an end.
  out = sheetTrimmed(utf8FirstChars(out, kSheetNameLimit));
  return out.empty() ? "Sheet1" : std::string(out);
}

// Returns one name per given name, in the same order, no two equal after foldName. Each try starts
// from the cleaned name, so three sheets called Stock become "Stock", "Stock 2" and "Stock 3".
std::vector<std::string> sheetNames(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::set<std::string> taken;
  for (const std::string& given : names) {
    const std::string clean = cleanSheetName(given);
    std::string name = clean;
    for (int n = 2; taken.contains(foldName(name)); ++n) {
      name = std::string(utf8FirstChars(clean, kSheetRepeatStem)) + " " + std::to_string(n);
    }
    taken.insert(foldName(name));
    out.push_back(std::move(name));
  }
  return out;
}

// Two characters of padding, then held within the limits: 5 gives 10, 20 gives 22 and 60 gives 48.
double measuredWidth(std::size_t longest) {
  return std::clamp(static_cast<double>(longest) + 2, kMinColumnWidth, kMaxColumnWidth);
}

std::size_t longestLine(std::string_view text) {
  std::size_t longest = 0;
  std::size_t current = 0;
  for (char c : text) {
    if (c == '\n') {
      longest = std::max(longest, current);
      current = 0;
    } else if (!utf8Continuation(c)) {
      ++current;
    }
  }
  // The last line has no line feed after it, so it is compared here.
  return std::max(longest, current);
}

void appendXmlText(std::string& out, std::string_view text) { xmlTextInto(out, text); }

// Takes a zero-based column. The letters have no zero digit, hence the n - 1 in both places: 25
// gives Z, 26 gives AA and 27 gives AB.
std::string columnLetters(std::size_t column) {
  std::string out;
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26) {
    out.insert(out.begin(), static_cast<char>('A' + (n - 1) % 26));
  }
  return out;
}

// Fixes the number of sheets: the parts written here name a file for each one, so beginSheet must
// later run once per given name, in that order.
XlsxStream::XlsxStream(const std::vector<std::string>& givenNames, std::size_t expectedSize)
    : zip_(expectedSize) {
  const std::vector<std::string> names = sheetNames(givenNames);
  // Parts in their order in the archive; the sheets follow.
  const std::pair<std::string_view, std::string> parts[] = {
      {"[Content_Types].xml", contentTypesPart(names.size())},
      {"_rels/.rels", packageRelationsPart()},
      {"xl/workbook.xml", workbookPart(names)},
      {"xl/_rels/workbook.xml.rels", workbookRelationsPart(names.size())},
      {"xl/styles.xml", stylesPart()},
  };
  for (const auto& [name, text] : parts) {
    zip_.beginFile(name);
    zip_.append(text);
    zip_.endFile();
  }
}

void XlsxStream::beginSheet(const std::vector<double>& widths, std::size_t frozenRows) {
  ++sheets_;
  zip_.beginFile("xl/worksheets/sheet" + std::to_string(sheets_) + ".xml");
  zip_.append(worksheetHead(widths, frozenRows));
  row_ = 0;
}

void XlsxStream::beginRow(bool bold) {
  ++row_;
  column_ = 0;
  bold_ = bold;
  // Turned into digits once per row, since each cell of the row repeats the number in its
  // reference.
  const auto [end, ec] = std::to_chars(rowNumber_, rowNumber_ + sizeof rowNumber_, row_);
  rowNumberSize_ = static_cast<std::size_t>(end - rowNumber_);
  char buffer[48] = "<row r=\"";
  // The length of the opening text already in the buffer.
  std::size_t n = 8;
  std::copy(rowNumber_, rowNumber_ + rowNumberSize_, buffer + n);
  n += rowNumberSize_;
  buffer[n++] = '"';
  buffer[n++] = '>';
  zip_.append(std::string_view(buffer, n));
}

// `<c r="B12" s="6` and what the cell needs after it (`tail`, then `value` and `close`),
// in one append: a large report has about a million cells.
void XlsxStream::cell(char style, std::string_view tail, std::string_view value,
                      std::string_view close) {
  while (letters_.size() <= column_) letters_.push_back(columnLetters(letters_.size()));
  // Column letters are worked out once and kept for later rows and sheets; the loop above has made
  // sure this column is there.
  const std::string& letters = letters_[column_];
  char buffer[kCellMarkup + kShortText];
  std::size_t n = 0;
  auto put = [&](std::string_view part) {
    std::copy(part.begin(), part.end(), buffer + n);
    n += part.size();
  };
  put("<c r=\"");
  put(letters);
  put(std::string_view(rowNumber_, rowNumberSize_));
  put("\" s=\"");
  buffer[n++] = style;
  put(tail);
  put(value);
  put(close);
  zip_.append(std::string_view(buffer, n));
}

// An empty text writes no cell but still uses up its column, so the cells after it keep their
// letters.
void XlsxStream::text(std::string_view text, CellAlign align) {
  if (!text.empty()) {
    const int style = cellStyleOf(align) + (bold_ ? kBoldStyleOffset : 0);
    constexpr std::string_view kOpen = "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
    constexpr std::string_view kClose = "</t></is></c>";
    // A short text that needs no cleaning goes out with its markup in one append.
    const bool plain =
        text.size() <= kShortText && std::none_of(text.begin(), text.end(), [](char ch) {
          const auto c = static_cast<unsigned char>(ch);
          return c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == 0xEF;
        });
    if (plain) {
      cell(static_cast<char>('0' + style), kOpen, text, kClose);
    } else {
      // Only the opening goes through the fixed buffer; the text, of any length, is cleaned
      // straight into the archive and the closing tags follow.
      cell(static_cast<char>('0' + style), kOpen, {}, {});
      xmlTextInto(zip_, text);
      zip_.append(kClose);
    }
  }
  ++column_;
}

void XlsxStream::number(double value, CellAlign align) {
  // XML cells have no number form for NaN or infinity, so they are shown as text. That call moves
  // the column on itself, hence the return.
  if (!std::isfinite(value)) {
    text(xlsxShownText(value), align);
    return;
  }
  char digits[32];
  std::string_view shown = "0";  // also -0
  if (value != 0) {
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    shown = std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  // Formats 6 and 7 are right-aligned in styles.xml, so the given alignment matters only for
  // values shown as text.
  cell(bold_ ? '7' : '6', "\"><v>", shown, "</v></c>");
  ++column_;
}

void XlsxStream::endRow() { zip_.append("</row>"); }

void XlsxStream::endSheet() {
  zip_.append("</sheetData></worksheet>");
  zip_.endFile();
}

std::vector<std::uint8_t> XlsxStream::finish() { return zip_.finish(); }

std::vector<std::uint8_t> xlsxBytes(const std::vector<Sheet>& sheets) {
  std::vector<std::string> given;
  // An estimate for the zip writer, not a limit: escaping can make a text longer, as "&" takes
  // five bytes.
  std::size_t size = 8192;
  for (const Sheet& sheet : sheets) {
    given.push_back(sheet.name);
    // A cell's markup is under 80 bytes besides its text.
    for (const SheetRow& row : sheet.rows) {
      size += 24;
      for (const SheetCell& cell : row.cells) {
        const auto* text = std::get_if<std::string>(&cell);
        size += 80 + (text != nullptr ? text->size() : 24);
      }
    }
  }
  XlsxStream out(given, size);
  for (const Sheet& sheet : sheets) {
    // Starts at 1 so that even a sheet without cells gets a col element, which the format requires
    // inside cols.
    std::size_t columns = 1;
    for (const SheetRow& row : sheet.rows) columns = std::max(columns, row.cells.size());
    std::vector<std::size_t> longest(columns, 0);
    for (const SheetRow& row : sheet.rows) {
      // Columns with a given width are skipped, so their texts are not measured.
      for (std::size_t c = sheet.widths.size(); c < row.cells.size(); ++c) {
        longest[c] = std::max(longest[c], longestLine(xlsxShownText(row.cells[c])));
      }
    }
    std::vector<double> widths(columns);
    // Given widths come first and measured ones fill the rest; given widths beyond the widest row
    // are left out.
    for (std::size_t c = 0; c < columns; ++c)
      widths[c] = c < sheet.widths.size() ? sheet.widths[c] : measuredWidth(longest[c]);
    out.beginSheet(widths, sheet.frozenRows);
    for (const SheetRow& row : sheet.rows) {
      out.beginRow(row.bold);
      for (std::size_t c = 0; c < row.cells.size(); ++c) {
        // The alignment list may be shorter than the row; the remaining cells are left-aligned.
        const CellAlign align = c < row.align.size() ? row.align[c] : CellAlign::left;
        if (const auto* value = std::get_if<double>(&row.cells[c])) {
          out.number(*value, align);
        } else {
          out.text(std::get<std::string>(row.cells[c]), align);
        }
      }
      out.endRow();
    }
    out.endSheet();
  }
  return out.finish();
}

}  // namespace vorn::data
