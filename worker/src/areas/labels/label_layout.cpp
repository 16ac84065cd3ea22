/*
 * Lays out labels in millimetres and prints them as one HTML document. layoutLabel turns settings
 * and texts into a list of rows with heights, bar sizes and warnings, without drawing. pageHtml
 * gets the sheet arithmetic from pageSizeOf and pagingOf, then lays out the label of each filled
 * slot and hands the result to labelHtml, which writes the markup. The row heights computed in the
 * layout rest on the same font factors, gaps and line height that the markup and stylesheet use,
 * so the two sides have to change together. No state is kept between calls.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "areas/labels/label_engine.hpp"

namespace vorn::areas::labels {

using nlohmann::json;

namespace {

// Padding and gap are repeated as the literals 1.2mm and 0.4mm in the stylesheet and in labelHtml;
// a change here alone makes the fit warnings disagree with the printed label.
constexpr double kPadding = 1.2;
constexpr double kRowGap = 0.4;
// Tolerance for the fit checks, so that floating-point residue on an exact fit raises no warning.
constexpr double kSlack = 0.01;

double round3(double v) { return std::round(v * 1000) / 1000; }

// A value that is not a boolean counts as missing and gives the fallback, where json's value()
// would throw on the wrong type.
bool on(const json& design, const char* key, bool fallback) {
  auto it = design.find(key);
  return it != design.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Lengths in the page: millimetres rounded to three decimals, no trailing zeros.
std::string mm(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", round3(v));
  std::string s = buffer;
  // 2.400 becomes "2.4"; 3.000 becomes "3." and then "3". A tiny negative such as -0.0001 ends as
  // "-0", which is turned into "0" below.
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s + "mm";
}

// Works byte by byte; the escaped characters are all ASCII, so multi-byte UTF-8 text passes
// through unchanged.
void escapeInto(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

}  // namespace

// The order of the add calls is the order of the rows on the label, with the barcode and its text
// last. Problems of fit are reported as warnings and the layout is still returned.
Layout layoutLabel(const Geometry& geometry, const json& design, const LabelContent& content) {
  Layout out;
  const bool rotate = on(design, "rotate", false);
  // A rotated label is laid out upright with its sides swapped: a 50 by 25 label gives a box 25
  // wide and 50 high, which labelHtml then turns.
  out.width = rotate ? geometry.labelH : geometry.labelW;
  out.height = rotate ? geometry.labelW : geometry.labelH;
  out.font = round3(2.4 * design.value("fontScale", 1.0));
  const double f = out.font;
  // Height of one small line: font factor 0.85 times line height 1.2. With the base font of 2.4 mm
  // that is 2.448 mm.
  const double small = f * 0.85 * 1.2;
  const int nameLines = design.value("nameLines", 2);
  const bool warrantyShown = on(design, "showWarranty", false) && !content.warranty.empty();
  // Any position other than "under" puts the warranty in the side strip.
  const bool warrantySide = warrantyShown && design.value("warrantyPosition", "side") != "under";

  // An empty text makes no row, so it costs neither height nor a gap.
  auto add = [&](bool shown, const char* kind, const std::string& text, double height) {
    if (shown && !text.empty()) out.rows.push_back({kind, text, height});
  };
  add(on(design, "showShop", false), "shop", content.shop, small);
  // Reserves the full number of name lines even for a short name: 2.4 * 1.2 * 2 = 5.76 mm.
  add(on(design, "showName", true), "name", content.name, f * 1.2 * nameLines);
  add(true, "serial", content.serial.empty() ? "" : "SN: " + content.serial, small);
  add(on(design, "showVariant", true), "variant", content.variant, small);
  add(on(design, "showPrice", true), "price", content.price, f * 1.5 * 1.2);
  add(true, "extra", content.extra, small);
  add(warrantyShown && !warrantySide, "warranty", content.warranty, small);
  add(on(design, "showCode", false), "code", content.code, small);
  add(on(design, "showDate", false), "date", content.date, small);

  if (warrantySide) {
    // One vertical line of text plus 0.4 mm of air, 2.704 mm at the base font. It narrows the
    // space for the bars but takes no row height.
    out.strip = f * 0.8 * 1.2 + 0.4;
    out.stripText = content.warranty;
  }

  double rowsHeight = 0;
  for (const LayoutRow& row : out.rows) rowsHeight += row.height;
  const double inner = out.height - 2 * kPadding;
  const std::size_t textRows = out.rows.size();
  // n rows have n - 1 gaps; the test for zero keeps the unsigned subtraction from wrapping.
  double used = rowsHeight + kRowGap * static_cast<double>(textRows > 0 ? textRows - 1 : 0);

  const bool wanted = on(design, "showBarcode", true) && !content.barcode.empty();
  if (wanted) {
    out.barcode = chooseBarcode(content.barcode, design.value("barcode", "auto"), !content.serial.empty());
    if (!out.barcode) out.warnings.push_back("barcode-unsupported");
  }
  if (out.barcode) {
    const bool textShown = on(design, "showBarcodeText", true);
    const double textHeight = textShown ? f * 0.8 * 1.2 : 0;
    // The barcode is one more row, so the gaps equal the text rows, plus one when the code is
    // printed below: three text rows, bars and text make five rows and four gaps.
    const double space =
        inner - rowsHeight - textHeight - kRowGap * static_cast<double>(textRows + (textShown ? 1 : 0));
    // Bars keep at least 2 mm even when less is left. With 1 mm of space the rows then exceed the
    // inner height by 1 mm, which raises "no-fit" below.
    out.barHeight = std::clamp(space, 2.0, 15.0);
    const int total = out.barcode->modules + 2 * out.barcode->quiet;
    out.moduleWidth = (out.width - out.strip - 2 * kPadding) / total;
    // Rounds down to a multiple of 0.125 mm, so the bars never outgrow the width: 0.3 becomes 0.25
    // and 0.4 becomes 0.375. Thinner modules keep their exact width.
    if (out.moduleWidth >= 0.25) out.moduleWidth = std::floor(out.moduleWidth / 0.125) * 0.125;
    out.barWidth = out.moduleWidth * total;
    out.rows.push_back({"barcode", out.barcode->text, out.barHeight});
    if (textShown) out.rows.push_back({"barcodeText", out.barcode->text, textHeight});
    used = rowsHeight + textHeight + out.barHeight + kRowGap * static_cast<double>(textRows + (textShown ? 1 : 0));
    // Tests the space left, not the clamped bar height. expandQueue turns this warning and
    // "scan-narrow" into notes, so the strings are shared with it.
    if (space < 5) out.warnings.push_back("bar-short");
    if (out.moduleWidth < 0.19) out.warnings.push_back("scan-narrow");
  }
  if (used > inner + kSlack) out.warnings.push_back("no-fit");

  // Other kinds derive the page from the grid in pageSizeOf, so only a sheet with its own page
  // size can be too small.
  if (geometry.kind == "sheet") {
    const PageSize page = pageSizeOf(geometry);
    const double gridW = geometry.marginLeft + geometry.columns * geometry.labelW + (geometry.columns - 1) * geometry.gapX;
    const double gridH = geometry.marginTop + geometry.rows * geometry.labelH + (geometry.rows - 1) * geometry.gapY;
    if (gridW > page.width + kSlack) out.warnings.push_back("grid-wider");
    if (gridH > page.height + kSlack) out.warnings.push_back("grid-taller");
  }
  return out;
}

// Without a sheet, the page is a single row of labels with the margin on both sides: two 40 mm
// labels, a 2 mm gap and 1 mm margins make 84 mm.
PageSize pageSizeOf(const Geometry& g) {
  if (g.kind == "sheet") return {g.pageW, g.pageH};
  return {2 * g.marginLeft + g.columns * g.labelW + (g.columns - 1) * g.gapX, g.labelH + 2 * g.marginTop};
}

// Columns and rows must be at least 1, as perPage bounds the clamp and divides. `start` is the
// 1-based first slot on a sheet and is ignored for other kinds. With 24 slots, 30 labels and start
// 5, 4 are skipped, 34 slots are used, and there are 2 pages with 10 slots used on the last.
Paging pagingOf(const Geometry& g, std::int64_t count, std::int64_t start) {
  Paging p;
  p.perPage = g.kind == "sheet" ? g.columns * g.rows : g.columns;
  p.skipped = g.kind == "sheet" ? static_cast<int>(std::clamp<std::int64_t>(start - 1, 0, p.perPage - 1)) : 0;
  if (count <= 0) return p;
  const std::int64_t slots = p.skipped + count;
  p.pages = static_cast<int>((slots + p.perPage - 1) / p.perPage);
  p.lastPage = static_cast<int>(slots - static_cast<std::int64_t>(p.pages - 1) * p.perPage);
  return p;
}

// Copies that would fill the last page: 24 slots with 10 used leave 14. With no labels there is no
// page to fill, hence 0.
std::int64_t fillCopies(const Geometry& g, std::int64_t count, std::int64_t start) {
  const Paging p = pagingOf(g, count, start);
  return p.pages == 0 ? 0 : p.perPage - p.lastPage;
}

namespace {

// `x` and `y` are the top left corner of the slot on the page. The layout must come from
// layoutLabel with the same geometry and design; it adds a barcode row only when layout.barcode is
// set, which the dereference below relies on.
void labelHtml(std::string& out, const Geometry& g, const json& design, const Layout& layout, double x, double y) {
  const bool rotate = on(design, "rotate", false);
  out += "<div class=\"l";
  if (on(design, "mirror", false)) out += " m";
  out += "\" style=\"left:" + mm(x) + ";top:" + mm(y) + "\">";
  // The content box; turned about its centre when the label is rotated.
  const double left = (g.labelW - layout.width) / 2, top = (g.labelH - layout.height) / 2;
  // For a 50 by 25 label turned on its side, left is 12.5 and top is -12.5; the shared centre
  // makes the turned box cover the slot exactly.
  out += "<div class=\"c";
  if (rotate) out += " r";
  out += "\" style=\"left:" + mm(left) + ";top:" + mm(top) + ";width:" + mm(layout.width) +
         ";height:" + mm(layout.height) + "\">";
  out += "<div class=\"b\" style=\"right:" + mm(1.2 + layout.strip) + "\">";
  for (const LayoutRow& row : layout.rows) {
    if (row.kind == "barcode") {
      const Barcode& code = *layout.barcode;
      const int total = code.modules + 2 * code.quiet;
      // The drawing is measured in modules, one unit high, and stretched to its size in
      // millimetres, so the bars keep whole-number positions.
      out += "<div class=\"w\" style=\"height:" + mm(row.height) + "\"><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
             mm(layout.barWidth) + "\" height=\"" + mm(layout.barHeight) + "\" viewBox=\"0 0 " + std::to_string(total) +
             " 1\" preserveAspectRatio=\"none\" shape-rendering=\"crispEdges\">";
      int at = code.quiet;
      // Widths alternate bar and space, starting with a bar. After a quiet zone of 10, widths 2,
      // 1, 2 draw bars at 10 and 13; the space only moves the position.
      for (std::size_t i = 0; i < code.widths.size(); ++i) {
        if (i % 2 == 0)
          out += "<rect x=\"" + std::to_string(at) + "\" y=\"0\" width=\"" + std::to_string(code.widths[i]) + "\" height=\"1\"/>";
        at += code.widths[i];
      }
      out += "</svg></div>";
      continue;
    }
    std::string cls = row.kind == "name" ? "n" : row.kind == "barcodeText" ? "t" : "s";
    if (row.kind == "price") cls += on(design, "boldPrice", true) ? " p pb" : " p";
    // These factors must match the row heights in layoutLabel, or text is cut off or leaves gaps.
    const double fontSize = row.kind == "name" ? layout.font
                            : row.kind == "price" ? layout.font * 1.5
                            : row.kind == "barcodeText" ? layout.font * 0.8
                                                        : layout.font * 0.85;
    out += "<div class=\"" + cls + "\" style=\"height:" + mm(row.height) + ";font-size:" + mm(fontSize) + "\">";
    escapeInto(out, row.text);
    out += "</div>";
  }
  out += "</div>";
  if (layout.strip > 0) {
    out += "<div class=\"ws\" style=\"width:" + mm(layout.strip) + ";font-size:" + mm(layout.font * 0.8) + "\">";
    escapeInto(out, layout.stripText);
    out += "</div>";
  }
  out += "</div></div>";
}

}  // namespace

std::string pageHtml(const Geometry& g, const json& design, const std::vector<LabelContent>& labels, std::int64_t start) {
  const PageSize page = pageSizeOf(g);
  const Paging paging = pagingOf(g, static_cast<std::int64_t>(labels.size()), start);
  const std::string align = design.value("align", "center");
  // The bars are a flex child, which text-align does not move, so the alignment is translated for
  // them.
  const std::string justify = align == "left" ? "flex-start" : align == "right" ? "flex-end" : "center";
  const int nameLines = design.value("nameLines", 2);

  std::string out;
  out.reserve(labels.size() * 1400 + 2000);
  out += "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Labels</title><style>";
  out += "@page{size:" + mm(page.width) + " " + mm(page.height) + ";margin:0}";
  out += "html,body{margin:0;padding:0;-webkit-print-color-adjust:exact;print-color-adjust:exact}";
  // The section is 0.1 mm shorter than the page, leaving room for rounding before it would spill
  // over. The last section drops the forced break, which could add a blank page.
  out += ".pg{position:relative;overflow:hidden;width:" + mm(page.width) + ";height:" + mm(page.height - 0.1) +
         ";break-after:page;page-break-after:always}.pg:last-child{break-after:auto;page-break-after:auto}";
  out += ".l{position:absolute;width:" + mm(g.labelW) + ";height:" + mm(g.labelH) +
         ";background:#fff;color:#000;overflow:hidden;font-family:Arial,Helvetica,sans-serif}";
  out += ".m{transform:scaleX(-1)}.c{position:absolute}.r{transform:rotate(90deg)}";
  out += ".b{position:absolute;left:1.2mm;top:1.2mm;bottom:1.2mm;display:flex;flex-direction:column;gap:0.4mm;text-align:" +
         align + ";align-items:stretch}";
  // Rows keep their computed heights instead of shrinking; whatever does not fit is clipped by the
  // label.
  out += ".b>div{flex:none;overflow:hidden;line-height:1.2}";
  out += ".s,.p,.t{white-space:nowrap;text-overflow:ellipsis}.pb{font-weight:800}.t{letter-spacing:0.05em}";
  out += ".n{display:-webkit-box;-webkit-box-orient:vertical;-webkit-line-clamp:" + std::to_string(nameLines) + "}";
  out += ".w{display:flex;justify-content:" + justify + "}.w svg{display:block}";
  // Vertical text turned by 180 degrees reads from bottom to top along the right edge.
  out += ".ws{position:absolute;right:0;top:1.2mm;bottom:1.2mm;writing-mode:vertical-rl;transform:rotate(180deg);"
         "white-space:nowrap;overflow:hidden;text-align:center;line-height:1.2}";
  out += "</style></head><body>";

  // One layout per distinct content would save little: each label has its own texts.
  for (int k = 0; k < paging.pages; ++k) {
    out += "<section class=\"pg\">";
    for (int t = 0; t < paging.perPage; ++t) {
      // With 4 slots skipped, slots 0 to 3 of the first page get negative indexes and stay empty,
      // and slot 4 gets label 0. With 24 slots per page, the second page begins with label 20.
      const std::int64_t index = static_cast<std::int64_t>(k) * paging.perPage + t - paging.skipped;
      if (index < 0 || index >= static_cast<std::int64_t>(labels.size())) continue;
      // Slots fill row by row: with 3 columns, slot 4 is the second column of the second row. The
      // integer division must come before the cast.
      const double x = g.marginLeft + (t % g.columns) * (g.labelW + g.gapX);
      const double y = g.marginTop + static_cast<double>(t / g.columns) * (g.labelH + g.gapY);
      labelHtml(out, g, design, layoutLabel(g, design, labels[static_cast<std::size_t>(index)]), x, y);
    }
    out += "</section>";
  }
  out += "</body></html>";
  return out;
}

}  // namespace vorn::areas::labels
