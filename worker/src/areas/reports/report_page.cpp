// The report as an HTML page: printed, saved as PDF, or saved as the older Excel page. Its
// head and total colours follow the shop's accent when the shop has a brand block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "areas/reports/services.hpp"
#include "data/csv_writer.hpp"
#include "data/large_buffer.hpp"

namespace vorn::areas::reports {

namespace {

// Ink is the page's text colour, and also the head's text colour when white would be too faint on
// the accent.
constexpr std::string_view kInk = "#0b1038";
constexpr std::string_view kMuted = "#787886";
constexpr std::string_view kRule = "#c2c5cd";

// The defaults are the colours of a page without a brand; coloursFor replaces all five when there
// is one.
struct Colours {
  std::string head = "#6b768a";
  std::string ink = "#ffffff";
  std::string rule = std::string(kRule);
  std::string total = "#f2f5fa";
  std::string brandBorder = "1px solid " + std::string(kRule);
};

struct Rgb {
  int r, g, b;
};

// Expects a leading "#" followed by three or six hex digits, and drops the first character unread.
// Short forms double each digit, so "#abc" is read as "aabbcc" and gives 170, 187, 204. An empty
// string makes substr throw.
Rgb rgbOf(std::string_view hex) {
  std::string six(hex.substr(1));
  if (six.size() == 3) six = {six[0], six[0], six[1], six[1], six[2], six[2]};
  const long value = std::strtol(six.c_str(), nullptr, 16);
  return {static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 8 & 0xFF),
          static_cast<int>(value & 0xFF)};
}

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. The channels must be
// made linear before they are weighted, or the contrast ratio built on them would be wrong.
double luminance(Rgb c) {
  auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

Colours coloursFor(const std::optional<BrandBlock>& brand) {
  Colours colours;
  if (!brand) return colours;
  const Rgb accent = rgbOf(brand->accent);
  colours.head = brand->accent;
  colours.rule = brand->accent;
  // White on the accent when the contrast ratio is at least 3.
  const double contrast = 1.05 / (luminance(accent) + 0.05);
  // A black accent gives 1.05 / 0.05 = 21 and keeps white text; a white accent gives 1 and takes
  // the dark ink.
  colours.ink = contrast >= 3 ? "#ffffff" : std::string(kInk);
  // One tenth accent and nine tenths white, so "#3989c6" becomes "#EBF3F9". Results stay between
  // 230 and 255, which always fill exactly two hex digits each.
  auto towardWhite = [](int v) { return static_cast<int>(std::lround(v * 0.1 + 255 * 0.9)); };
  char total[16];
  std::snprintf(total, sizeof total, "#%02X%02X%02X", towardWhite(accent.r), towardWhite(accent.g),
                towardWhite(accent.b));
  colours.total = total;
  colours.brandBorder = "2px solid " + brand->accent;
  return colours;
}

// Escaped for element text and attribute values; line breaks become <br>. The runs that
// need nothing done are copied whole.
void appendEscaped(std::string& out, std::string_view text, bool breaks = true) {
  // Start of the run not copied yet. For "a<b" the "<" at 1 flushes "a", adds its entity and moves
  // this to 2; the append after the loop then writes "b".
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view replacement;
    switch (text[i]) {
      case '&':
        replacement = "&amp;";
        break;
      case '<':
        replacement = "&lt;";
        break;
      case '>':
        replacement = "&gt;";
        break;
      case '"':
        replacement = "&quot;";
        break;
      case '\n':
        // The line break stays in the pending run and is copied as it is, because a tag can't
        // stand inside an attribute value or the title element.
        if (!breaks) continue;
        replacement = "<br>";
        break;
      default:
        continue;
    }
    out.append(text.substr(from, i - from));
    out.append(replacement);
    from = i + 1;
  }
  out.append(text.substr(from));
}

std::string escaped(std::string_view text, bool breaks = true) {
  std::string out;
  appendEscaped(out, text, breaks);
  return out;
}

// Writes everything up to and including the opening body tag; the caller must close body and html.
// The class names styled here have to match the ones reportHtml writes.
std::string head(std::string_view title, const Colours& colours, bool landscape, bool spreadsheet) {
  std::string out = "<!DOCTYPE html>\n";
  out += spreadsheet ? "<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\">" : "<html>";
  out +=
      "<head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">";
  out += "<title>" + escaped(title, false) + "</title><style>";
  if (landscape) out += "@page{size:landscape}";
  out +=
      "body{font-family:Arial, Helvetica, sans-serif;color:" + std::string(kInk) + ";margin:24px}";
  out += "h1{font-size:20px;margin:0 0 4px}";
  out += "p{margin:0 0 16px;color:" + std::string(kMuted) + ";font-size:12px}";
  out += "p.foot{margin:12px 0 0}";
  out +=
      ".brand{display:flex;align-items:center;margin:0 0 16px;padding-bottom:12px;border-bottom:" +
      colours.brandBorder + "}";
  out += ".brand img{width:48px;height:48px;object-fit:contain;margin-right:12px}";
  out += ".brand-name{font-size:18px;font-weight:bold}";
  out += ".brand-line{font-size:12px;color:" + std::string(kMuted) + "}";
  out += "table{border-collapse:collapse;width:100%}";
  // Head cells take their border from the brand's accent, while body cells keep the neutral rule
  // colour.
  out += "th{background:" + colours.head + ";color:" + colours.ink +
         ";font-weight:normal;padding:8px;border:1px solid " + colours.rule + "}";
  out += "td{padding:6px 8px;border:1px solid " + std::string(kRule) + ";font-size:13px}";
  // The group, child, total and summary classes come from a row's kind; a row of another kind gets
  // just the plain cell style.
  out += "tr.group td{font-weight:bold}";
  out += "tr.child td{color:" + std::string(kMuted) + ";font-size:12px}";
  out += "tr.child td:first-child{padding-left:24px}";
  out += "tr.total td{font-weight:bold;background:" + colours.total + "}";
  out += "tr.summary td{font-weight:bold;border:none}";
  out += "</style></head><body>";
  return out;
}

// A cell of the older Excel page: escaped, with the CSV writer's guard against a formula.
std::string spreadsheetCell(std::string_view text) {
  // The test runs on the raw text, before escaping changes its characters, and the quote goes in
  // front of the escaped result.
  return (data::spreadsheetFormulaLike(text) ? "'" : "") + escaped(text);
}

std::string alignStyle(std::string_view align) {
  return " style=\"text-align:" + std::string(align) + "\"";
}

}  // namespace

// Builds the page in one string, in document order: head, brand block, title, optional group row,
// column heads, body rows, footer. The spreadsheet flag changes two things, the html element and
// the quote before formula-like cells. Without a brand the default colours apply and the block is
// left out.
std::string reportHtml(const data::ReportDoc& doc, const std::optional<BrandBlock>& brand,
                       bool logo, bool spreadsheet) {
  const Colours colours = coloursFor(brand);
  std::string out = head(doc.title, colours, doc.landscape, spreadsheet);
  // One allocation for the page: a cell's markup is under 48 bytes besides its text, and
  // escaping seldom grows a text by half.
  std::size_t size = out.size() + 4096;
  for (const data::ReportRow& row : doc.rows) {
    size += 32;
    // A 20-byte cell counts 48 + 20 + 10 = 78 bytes. This is an estimate, not a limit: a longer
    // page makes the string grow again.
    for (const std::string& cell : row.cells) size += 48 + cell.size() + cell.size() / 2;
  }
  out.reserve(size);
  // Must come after the reserve, which may move the buffer; advice given earlier would be about
  // the old address.
  data::adviseLargeBuffer(out.data(), out.capacity());
  if (brand) {
    out += "<div class=\"brand\">";
    if (logo && !brand->logo.empty())
      out += "<img src=\"" + escaped(brand->logo, false) + "\" alt=\"\">";
    out += "<div><div class=\"brand-name\">" + escaped(brand->name) + "</div>";
    for (const std::string& line : brand->lines)
      out += "<div class=\"brand-line\">" + escaped(line) + "</div>";
    out += "</div></div>";
  }
  out += "<h1>" + escaped(doc.title) + "</h1>";
  if (!doc.subtitle.empty()) out += "<p>" + escaped(doc.subtitle) + "</p>";

  out += "<table><thead>";
  if (doc.hasGroups()) {
    out += "<tr>";
    // Neighbouring columns of the same group share one head cell. Groups "", "A", "A", "B" give an
    // empty cell, a cell spanning 2 and a cell spanning 1. The spans add up to the column count,
    // which keeps this row aligned with the labels below. A group name that returns after another
    // column starts a new cell.
    for (std::size_t c = 0; c < doc.columns.size();) {
      const std::string& group = doc.columns[c].group;
      if (group.empty()) {
        out += "<th" + alignStyle(doc.columns[c].align) + "></th>";
        ++c;
        continue;
      }
      std::size_t run = 1;
      while (c + run < doc.columns.size() && doc.columns[c + run].group == group) ++run;
      out += "<th colspan=\"" + std::to_string(run) + "\"" + alignStyle("center") + ">" +
             escaped(group) + "</th>";
      c += run;
    }
    out += "</tr>";
  }
  out += "<tr>";
  for (const data::ReportColumn& column : doc.columns) {
    out += "<th" + alignStyle(column.align) + ">" + escaped(column.label) + "</th>";
  }
  out += "</tr></thead><tbody>";
  // Each column's opening tag, made once.
  std::vector<std::string> opens;
  for (const data::ReportColumn& column : doc.columns)
    opens.push_back("<td" + alignStyle(column.align) + ">");
  const std::string openLeft = "<td" + alignStyle("left") + ">";
  for (const data::ReportRow& row : doc.rows) {
    out += "<tr class=\"";
    // The kind lands in a class attribute, so it is escaped without line break tags.
    appendEscaped(out, row.kind, false);
    out += "\">";
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      // A row may have more cells than there are columns; the extra ones are aligned left. A
      // shorter row is not padded.
      out += c < opens.size() ? opens[c] : openLeft;
      // The strong list holds zero-based cell positions within the row, not column names.
      const bool strong = !row.strong.empty() &&
                          std::find(row.strong.begin(), row.strong.end(), c) != row.strong.end();
      if (strong) out += "<b>";
      // The older Excel page is read by a spreadsheet program, which would run a cell that
      // looks like a formula: such a cell is written as text, as the CSV writer does.
      if (spreadsheet && data::spreadsheetFormulaLike(row.cells[c])) out += '\'';
      appendEscaped(out, row.cells[c]);
      if (strong) out += "</b>";
      out += "</td>";
    }
    out += "</tr>";
  }
  out += "</tbody></table>";
  for (const std::string& line : doc.footer) out += "<p class=\"foot\">" + escaped(line) + "</p>";
  out += "</body></html>";
  return out;
}

std::string tableSpreadsheetHtml(std::string_view title, const std::vector<std::string>& headers,
                                 const std::vector<std::vector<std::string>>& rows,
                                 const std::optional<std::vector<std::string>>& total,
                                 const std::optional<BrandBlock>& brand) {
  // Of these colours the table uses head, ink and rule; its total row is bold but has no
  // background.
  const Colours colours = coloursFor(brand);
  std::string out =
      "<!DOCTYPE html>\n<html xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><head>"
      "<meta charset=\"utf-8\"><title>" +
      escaped(title, false) +
      "</title><style>"
      "table{border-collapse:collapse}"
      "th{background:" +
      colours.head + ";color:" + colours.ink +
      ";font-weight:normal;padding:8px;"
      "border:1px solid " +
      colours.rule +
      "}"
      "td{padding:6px 8px;border:1px solid " +
      std::string(kRule) +
      "}"
      "</style></head><body><table><thead><tr>";
  for (const std::string& header : headers) out += "<th>" + escaped(header) + "</th>";
  out += "</tr></thead><tbody>";
  // Rows are written as given, with no check of their length against the headers.
  for (const std::vector<std::string>& row : rows) {
    out += "<tr>";
    for (const std::string& cell : row) out += "<td>" + spreadsheetCell(cell) + "</td>";
    out += "</tr>";
  }
  // A total that is present but empty still writes a row, without cells.
  if (total) {
    out += "<tr>";
    for (const std::string& cell : *total) out += "<td><b>" + spreadsheetCell(cell) + "</b></td>";
    out += "</tr>";
  }
  out += "</tbody></table></body></html>";
  return out;
}

std::string reportFileBase(std::string_view title, std::int64_t nowMs) {
  // Rounds down rather than toward zero, so times before 1970 land in the right second: -1500 ms
  // gives -1 - 1 = -2, while -1000 ms stays -1.
  const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000 - (nowMs % 1000 < 0 ? 1 : 0));
  std::tm local{};
  // Uses the process's time zone, and fills a local struct instead of the static one that
  // localtime shares.
  localtime_r(&seconds, &local);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  const std::string text = std::string(title) + " " + stamp;
  std::string out;
  bool gap = false;
  for (char c : text) {
    // Plain ASCII ranges don't depend on the locale. Each byte of a UTF-8 letter beyond ASCII
    // counts as a gap, so "Café 1" begins "Caf-1".
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!kept) {
      gap = true;
      continue;
    }
    // The dash is written only once a kept character follows, which collapses runs and leaves none
    // at either end. "Sales & Tax" stamped 20260302-091500 becomes "Sales-Tax-20260302-091500".
    if (gap && !out.empty()) out.push_back('-');
    gap = false;
    out.push_back(c);
  }
  return out.empty() ? "export" : out;
}

// The extension is given without its point.
std::string reportFileName(std::string_view title, std::int64_t nowMs, std::string_view extension) {
  return reportFileBase(title, nowMs) + "." + std::string(extension);
}

}  // namespace vorn::areas::reports
