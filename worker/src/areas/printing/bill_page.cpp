/*
 * Builds one bill as a complete HTML document string, with its stylesheet inline, from a JSON
 * model and a style derived from that model's template, accent and options. The entry point
 * derives the style, then a single-use page object appends markup to one output buffer: stylesheet
 * first, then the stamp, then the sections in the order set by one of two frames. Template fields
 * select CSS variants by string comparison, while the model decides which sections, columns and
 * rows appear. Since the sections share the buffer, the order of calls is the order on the page.
 */
#include "areas/printing/bill_page.hpp"

#include <cstdio>

#include "areas/printing/bill_fields.hpp"
#include "areas/printing/bill_style.hpp"

namespace vorn::areas::printing {

using nlohmann::json;

namespace {

// Serves as the body text colour and also as the stroke colour of a drawn signature.
constexpr const char* kInk = "#1b2430";
constexpr const char* kMuted = "#5b6673";
constexpr const char* kSoft = "#333333";
// Used for the "left" title variant and for the "soft" number ink.
constexpr const char* kBlueTint = "#eff3f6";
constexpr const char* kSlateTint = "#f1f5f9";
constexpr const char* kDeepTint = "#d6dadb";
constexpr const char* kBoxRule = "#dee2e6";
constexpr const char* kPaidGreen = "#2e9b4e";
constexpr const char* kCancelledRed = "#E94949";
// Background of the amount column in the band frame, unless the accent is exactly "#000000".
constexpr const char* kLavender = "#f0f2fa";
constexpr const char* kQtyGrey = "#e9e9e9";

// Formats a length as CSS points with two decimals, so 1.8 becomes "1.80pt". The unit is part of
// the result, so callers must not add another one. snprintf cuts the text at the buffer size and
// still terminates it.
std::string pt(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fpt", value);
  return text;
}


// Returns bare declarations, each ended by a semicolon, so callers can append more of their own
// directly after it. A later declaration wins within a rule, which is how the company rule forces
// weight 700 whatever the bold flag says.
std::string fontCss(const ElementFont& f) {
  std::string css = "font-size:" + pt(f.size) + ";";
  if (f.bold) css += "font-weight:700;";
  if (f.italic) css += "font-style:italic;";
  if (f.underline) css += "text-decoration:underline;";
  return css;
}

// Holds the model and the style by reference, so both must outlive the object. The accent is
// copied because nearly every CSS helper splices it into strings. Section methods return nothing
// and append to out_; the small const helpers return a value or a CSS fragment for a caller to
// place.
class Page {
 public:
  Page(const json& model, const DerivedStyle& style) : m_(model), d_(style), accent_(style.accent) {}

  // Call once per object: the buffer is moved out at the end, so a second call would start from a
  // moved-from string. Any frame value other than "band" gets the ordinary page layout.
  std::string render() {
    css();
    out_ += "<body><div class=\"sheet\">";
    stamp();
    if (d_.tpl.frame == "band") bandFrame();
    else pageFrame();
    out_ += "</div></body></html>";
    return std::move(out_);
  }

 private:
  // Writes the head and all shared rules. tableCss, totalsCss and notesCss then add further rules
  // for elements already styled here, and the browser merges them, so a property may come from
  // either place. bankCss differs in returning declarations that are placed inside the .bankbox
  // rule.
  void css() {
    const TemplateStyle& t = d_.tpl;
    const bool family15 = t.id == "template15";
    const std::string body = pt(d_.tableBody.size);
    // Vertical cell padding scales with the table font: at size 10 a "tinted" table gets 22.00pt
    // above and below the text, a "bare" one 0.80pt. The side padding stays at 4pt.
    const std::string pad = pt(d_.tableBody.size * tablePadding());
    out_ += "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escapeHtml(fileTitle()) +
            "</title><style>";
    // The printer margin is zero because the sheet's own padding supplies the white border. With
    // border-box that padding counts inside the 595pt width, so a side padding of 30 leaves 535pt
    // for content.
    out_ += "@page{margin:0}*{box-sizing:border-box}html,body{margin:0;background:#ffffff}";
    out_ += "body{color:" + std::string(kInk) + ";font-family:" +
            (family15 ? "Roboto,'Helvetica Neue',Arial,sans-serif" : "Roboto,'Open Sans',Arial,Helvetica,sans-serif") +
            ";font-size:" + body + ";line-height:" + pt(d_.bodyLine) + "}";
    // position:relative makes the sheet the reference for the absolutely positioned stamp; without
    // it the stamp's offsets would be measured from the page's initial containing block.
    out_ += ".sheet{position:relative;width:595pt;min-height:841.4pt;padding:" + pt(d_.padTop) + " " +
            pt(d_.padSide) + " " + pt(d_.padBottom) + "}";
    // The name and the title are larger than the body: on the body's fixed line height the
    // name's descenders would run into the first address line, and a ruled title's rules
    // through its letters.
    out_ += ".company{" + fontCss(d_.company) + "font-weight:700;line-height:1.25}.info{" + fontCss(d_.companyInfo) +
            "line-height:" + pt(d_.infoLine) + ";color:" + kMuted + "}";
    out_ += ".title{" + fontCss(d_.title) + "margin:8pt 0;line-height:1.25}";
    out_ += ".party{" + fontCss(d_.party) + "}.number{" + fontCss(d_.number) + "}.date{" + fontCss(d_.date) + "}";
    out_ += "table.items{width:100%;border-collapse:collapse;margin-top:8pt}";
    out_ += "table.items th{" + fontCss(d_.tableHead) + "padding:" + pad + " 4pt;text-align:left}";
    out_ += "table.items td{" + fontCss(d_.tableBody) + "padding:" + pad + " 4pt;vertical-align:top}";
    // Two classes in the selector outrank the plain "table.items th" rule, so numeric headings
    // align right although th is set to left.
    out_ += "table.items .num{text-align:right;white-space:nowrap}";
    out_ += ".sub{font-size:" + pt(d_.companyInfo.size) + ";color:" + kMuted + "}";
    out_ += ".tag{display:inline-block;border:0.6pt solid " + std::string(kMuted) +
            ";border-radius:2pt;padding:0 2pt;margin-left:4pt;font-size:" + pt(d_.companyInfo.size) + "}";
    out_ += ".heading td{background:" + std::string(kSlateTint) + ";font-weight:700}";
    out_ += ".build td{font-weight:700;border-top:0.6pt solid " + accent_ + ";background:" +
            mixWithWhite(accent_, 0.07) + "}";
    out_ += ".part td{color:" + std::string(kMuted) + ";font-size:" + pt(d_.companyInfo.size) +
            "}.part .name{padding-left:" + pt(d_.tableBody.size * 1.4) + "}";
    out_ += ".warranty td{color:" + std::string(kMuted) + ";font-size:" + pt(d_.companyInfo.size) +
            ";font-style:italic}";
    out_ += ".qtyrow td{background:" + std::string(kQtyGrey) + ";font-weight:700}";
    tableCss();
    out_ += "table.sums{width:100%;border-collapse:collapse}table.sums td{" + fontCss(d_.totals) +
            "padding:2pt 4pt}table.sums .num{text-align:right;white-space:nowrap}";
    totalsCss();
    out_ += ".notes{" + fontCss(d_.notes) + "}.box{margin-bottom:6pt}.box h4{margin:0 0 2pt;font-size:" + body + "}";
    notesCss();
    out_ += ".bankbox{" + fontCss(d_.bank) + "padding:4pt;margin-bottom:6pt;" + bankCss() + "}";
    out_ += ".signature{" + fontCss(d_.signature) + "text-align:right;margin-top:12pt}";
    out_ += ".stamp{position:absolute;right:30pt;font-weight:700;padding:2pt 8pt;border-radius:4pt}";
    out_ += "</style></head>";
  }

  // Returns a factor of the table font size, not a length; css() multiplies it out. Kinds not
  // named here, such as "fill" and "split", share the last value.
  double tablePadding() const {
    const auto& k = d_.tpl.table;
    if (k == "tinted") return 2.2;
    if (k == "under") return 0.4;
    if (k == "bare") return 0.08;
    return 0.2;
  }

  // Picks one look for heading cells and one for body cells. The final branch also catches any
  // unknown kind, so a table always gets some styling. Border colours come from the accent, from
  // the derived cell rule or from fixed values, depending on the kind.
  void tableCss() {
    const auto& k = d_.tpl.table;
    const std::string rule = d_.cellRule;
    std::string head, cell;
    if (k == "fill") {
      head = "background:" + accent_ + ";color:#ffffff;border:1pt solid " + accent_;
      cell = "border:0.6pt solid " + rule;
    } else if (k == "split") {
      // White side borders on accent-filled headings show as gaps between the columns, while the
      // top and bottom borders blend into the fill.
      head = "background:" + accent_ + ";color:#ffffff;border-top:1pt solid " + accent_ + ";border-bottom:1pt solid " +
             accent_ + ";border-left:1pt solid #ffffff;border-right:1pt solid #ffffff";
      cell = "border-bottom:0.6pt solid " + rule + ";font-weight:700";
    } else if (k == "outline") {
      head = "background:#ffffff;color:#000000;border:1pt solid #000000";
      cell = "border:0.6pt solid " + rule;
    } else if (k == "tinted") {
      head = "background:" + std::string(kBlueTint) + ";color:#000000;border:0.6pt solid " + rule;
      cell = "border-bottom:0.6pt solid " + rule + ";background:" + kBlueTint;
    } else if (k == "accent") {
      head = "background:#ffffff;color:" + accent_ + ";text-transform:uppercase;border-top:1pt solid " +
             std::string(kBoxRule) + ";border-bottom:1pt solid " + kBoxRule;
      cell = "border-bottom:0.6pt solid " + rule;
    } else if (k == "under") {
      head = "background:#ffffff;color:" + accent_ + ";border-bottom:1.8pt solid " + accent_;
      cell = "border-bottom:0.6pt solid " + rule;
    } else if (k == "lines") {
      head = "background:#ffffff;color:#000000;border-bottom:0.6pt solid " + rule;
      cell = "border-bottom:0.6pt solid " + rule;
    } else {  // bare
      head = "background:#ffffff;color:#000000;border-bottom:0.6pt solid " + rule;
      cell = "border:none";
    }
    out_ += "table.items th{" + head + "}table.items td{" + cell + "}";
    // The extra .amount class gives this rule a higher specificity than the td rule above, so the
    // amount column turns accent-coloured while the other cells keep the tint.
    if (k == "tinted") out_ += "table.items td.amount{background:" + accent_ + ";color:#ffffff}";
    // The band frame colours the amount column from heading to total row, whatever the table kind.
    // Its class selector outranks the th and td backgrounds. The accent test is a plain text match
    // against "#000000".
    if (d_.tpl.frame == "band")
      out_ += "table.items th.amount{border-top-left-radius:6pt;border-top-right-radius:6pt}table.items "
              ".amount{background:" +
              std::string(accent_ == "#000000" ? mixWithWhite("#000000", 0.06) : kLavender) + "}";
  }

  // Styles the row classes that notesAndSums puts on the sums table. "strong" rows get an accent
  // bar, except for the "lines" and "tinted" kinds, where they stay black text.
  void totalsCss() {
    const auto& k = d_.tpl.totals;
    const bool plainGrand = k == "lines" || k == "tinted";
    out_ += "table.sums tr.strong td{" +
            std::string(plainGrand ? "color:#000000;font-weight:700" : "background:" + accent_ +
                                                                           ";color:#ffffff;font-weight:500") +
            "}";
    if (k == "tinted")
      out_ += "table.sums{background:" + std::string(kBlueTint) + "}table.sums tr.strong td{font-size:" +
              pt(d_.totals.size * 1.25) + "}";
    if (k == "ruled")
      out_ += "table.sums tr.first td{border-top:1pt solid " + accent_ + ";border-bottom:1pt solid " + accent_ + "}";
    if (k == "lines")
      out_ += "table.sums tr.first td,table.sums tr.strong td{border-top:0.6pt solid " + d_.cellRule + "}";
    // Written after the strong rule with equal specificity, so a row that is both strong and tint
    // takes its text colour and background from here. The border is chosen in order: a "tint"
    // balance wins over "lines" totals, and anything else gets a black top line.
    out_ += "table.sums tr.tint td{font-weight:700;color:" + accent_ + ";background:" + mixWithWhite(accent_, 0.09) +
            (d_.tpl.balance == "tint" ? ";border-top:1pt solid " + accent_ + ";border-bottom:1pt solid " + accent_
             : k == "lines"           ? ";border-top:0.6pt solid " + d_.cellRule
                                      : ";border-top:1pt solid #000000") +
            "}";
  }

  // Decorates the headings of the boxes in the notes cell. The "bar" kind leaves the headings
  // plain and instead draws a line down the left of the entire box.
  void notesCss() {
    const auto& k = d_.tpl.notes;
    std::string heading;
    if (k == "ruled") heading = "border-top:1pt solid " + accent_ + ";border-bottom:1pt solid " + accent_;
    else if (k == "tinted") heading = "background:" + std::string(kDeepTint) + ";padding:2pt";
    else if (k == "accent") heading = "color:" + accent_;
    // This selector is more specific than ".box h4", but it sets no margin or font size, so those
    // still come from the shared rule.
    out_ += ".notes .box h4{" + heading + "}";
    if (k == "bar") out_ += ".notes .box{border-left:3pt solid " + accent_ + ";padding-left:6pt}";
  }

  // Declarations only, without a selector, since css() embeds them in .bankbox. An unrecognised
  // kind falls back to a thin outlined box.
  std::string bankCss() const {
    const auto& k = d_.tpl.bank;
    if (k == "center") return "background:" + std::string(kBlueTint) + ";text-align:center";
    if (k == "bar") return "border-left:3pt solid " + accent_;
    return "border:0.6pt solid " + std::string(kBoxRule);
  }

  // Document title made of the bill title and number, unescaped; css() escapes it. With title
  // "Invoice" and an empty number the join gives "Invoice " and the loop strips the trailing
  // space. If both are empty the result is empty.
  std::string fileTitle() const {
    std::string t = str(m_, "title") + " " + str(m_, "number");
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }

  // Colours the whole right-hand cell of partyBlock, so the date, due date and custom fields take
  // it as well as the number.
  std::string numberInk() const {
    if (d_.tpl.numberInk == "soft") return kSoft;
    if (d_.tpl.numberInk == "black") return "#000000";
    return accent_;
  }

  // At most one stamp is drawn, and cancelled is tested first, so a bill flagged both cancelled
  // and paid shows CANCELLED. Being absolutely positioned, the stamp takes no room in the flow and
  // can be written ahead of the other sections.
  void stamp() {
    const double body = d_.tableBody.size;
    if (on(m_, "cancelled")) {
      out_ += "<div class=\"stamp\" style=\"top:120pt;color:" + std::string(kCancelledRed) + ";border:2pt solid " +
              kCancelledRed + ";font-size:" + pt(body * 2.6) + ";opacity:0.85;transform:rotate(-12deg)\">CANCELLED</div>";
    } else if (on(m_, "paidStamp")) {
      out_ += "<div class=\"stamp\" style=\"top:30pt;color:" + std::string(kPaidGreen) + ";border:2pt solid " +
              kPaidGreen + ";font-size:" + pt(body * 2) + ";transform:rotate(-12deg)\">PAID</div>";
    }
  }

  // Heading for the ordinary page frame; bandFrame writes its own simpler one. The template's
  // header kind adds to one inline style, and a kind not matched here leaves just the spacing.
  void header() {
    if (!on(m_, "showHeader")) return;
    const auto& h = d_.tpl.header;
    std::string style = "margin-bottom:8pt;padding-bottom:6pt;";
    if (h == "rule") style += "border-bottom:1pt solid #000000;";
    if (h == "accentRule") style += "border-bottom:1pt solid " + accent_ + ";";
    // Negative margins equal to the sheet's padding pull the band out to the sheet's edges, and
    // the same amounts return as inner padding so the text stays in line. These shorthands replace
    // the margin and padding set earlier in the string. The minus sign is prefixed as text, so
    // both paddings must not be negative.
    if (h == "band")
      style += "background:" + accent_ + ";color:#ffffff;margin:-" + pt(d_.padTop) + " -" + pt(d_.padSide) +
               " 8pt;padding:" + pt(d_.padTop) + " " + pt(d_.padSide) + ";";
    out_ += "<div class=\"header\" style=\"" + style + "\">";
    logo();
    // Any alignment other than "right" or "center" means left with an indent. The offset is scaled
    // by 50 and cut to a whole percent: 0.5 gives 25%, 0.35 gives 17.5 and so 17%.
    std::string align = d_.companyAlign == "right"    ? "text-align:right"
                        : d_.companyAlign == "center" ? "text-align:center"
                                                      : "text-align:left;padding-left:" +
                                                            std::to_string(static_cast<int>(d_.companyOffset * 50)) +
                                                            "%";
    out_ += "<div style=\"" + align + "\"><div class=\"company\">" + escapeHtml(str(field(m_, "business"), "name")) +
            "</div>";
    // On a band the white must be set on each line, because the .info class has its own muted
    // colour that would beat the inherited one. Entries that are not strings are skipped. nlohmann
    // iterates a scalar as a single element, so a bare string here prints as one line.
    for (const json& line : field(field(m_, "business"), "lines"))
      if (line.is_string())
        out_ += "<div class=\"info\"" + std::string(h == "band" ? " style=\"color:#ffffff\"" : "") + ">" +
                escapeHtml(line.get<std::string>()) + "</div>";
    out_ += "</div></div>";
  }

  // Shared by both frames. An empty logo writes nothing, not even the wrapper, so no blank gap is
  // left. object-fit:contain fits any shape into the 48pt square without distortion.
  void logo() {
    const std::string logo = str(m_, "logo");
    if (logo.empty()) return;
    out_ += "<div style=\"text-align:" + d_.logoAlign + "\"><img src=\"" + escapeHtml(logo) +
            "\" alt=\"\" style=\"width:48pt;height:48pt;object-fit:contain\"></div>";
  }

  // Title for the ordinary page frame. An unmatched kind leaves the inline style empty, so the
  // title falls back to the .title rule alone.
  void title() {
    const auto& k = d_.tpl.title;
    std::string style;
    if (k == "center") style = "text-align:center;font-weight:500;text-transform:uppercase";
    else if (k == "accent") style = "text-align:center;font-weight:700;text-transform:uppercase;color:" + accent_;
    else if (k == "ruled")
      style = "text-align:center;font-weight:400;text-transform:uppercase;color:" + accent_ +
              ";border-top:1pt solid " + accent_ + ";border-bottom:1pt solid " + accent_;
    else if (k == "left") style = "text-align:left;font-weight:400;color:" + std::string(kSoft);
    else if (k == "light") style = "text-align:left;font-weight:300;color:#000000;margin-top:" + pt(d_.tableBody.size);
    else if (k == "band") style = "text-align:right;text-transform:uppercase";
    // The pill needs an inner span so that the background hugs the text; on the div it would
    // stretch across the sheet. That different markup is why this case returns early.
    if (k == "pill") {
      out_ += "<div class=\"title\" style=\"text-align:left;font-weight:500;text-transform:uppercase\"><span "
              "style=\"background:" +
              accent_ + ";color:#ffffff;padding:2pt 12pt;border-radius:14pt 0 0 14pt\">" + escapeHtml(str(m_, "title")) +
              "</span></div>";
      return;
    }
    out_ += "<div class=\"title\" style=\"" + style + "\">" + escapeHtml(str(m_, "title")) + "</div>";
  }

  // Client cell for the band frame, as one td inside a row the caller has already opened. The
  // width is CSS text including its unit. partyBlock writes its own version because its cell also
  // holds the ship-to address and an optional divider.
  void partyCell(const char* width) {
    const json& client = field(m_, "client");
    out_ += "<td style=\"width:" + std::string(width) + ";vertical-align:top;padding:4pt\"><div><b>" +
            escapeHtml(str(m_, "partyLabel")) + "</b></div><div><b>" + escapeHtml(str(client, "name")) + "</b></div>";
    for (const json& line : field(client, "lines"))
      if (line.is_string()) out_ += "<div>" + escapeHtml(line.get<std::string>()) + "</div>";
    out_ += "</td>";
  }

  // Writes plain divs, so the caller must have a table cell open. partyBlock places it below the
  // client in the same cell, while bandFrame gives it a cell of its own.
  void shipToBlock() {
    const json& ship = field(m_, "shipTo");
    if (!ship.is_object()) return;
    out_ += "<div style=\"margin-top:4pt\"><b>" + escapeHtml(str(ship, "label")) + "</b></div>";
    for (const json& line : field(ship, "lines"))
      if (line.is_string()) out_ += "<div>" + escapeHtml(line.get<std::string>()) + "</div>";
  }

  // Two-cell table: client and ship-to on the left at 62%, number, dates and custom fields on the
  // right. An unknown party kind gives a transparent background, and the grid option adds both the
  // outer border and the line between the cells.
  void partyBlock() {
    const auto& k = d_.tpl.party;
    std::string tint = k == "blue" ? kBlueTint : k == "slate" ? kSlateTint : "transparent";
    std::string grid = d_.tpl.partyGrid ? "border:0.6pt solid " + std::string(kBoxRule) + ";" : "";
    out_ += "<table class=\"party\" style=\"width:100%;border-collapse:collapse;background:" + tint + ";" + grid +
            "\"><tr>";
    const json& client = field(m_, "client");
    out_ += "<td style=\"width:62%;vertical-align:top;padding:4pt;" +
            std::string(d_.tpl.partyGrid ? "border-right:0.6pt solid " + std::string(kBoxRule) : "") + "\"><div><b>" +
            escapeHtml(str(m_, "partyLabel")) + "</b></div><div><b>" + escapeHtml(str(client, "name")) + "</b></div>";
    for (const json& line : field(client, "lines"))
      if (line.is_string()) out_ += "<div>" + escapeHtml(line.get<std::string>()) + "</div>";
    shipToBlock();
    out_ += "</td><td style=\"vertical-align:top;text-align:right;padding:4pt;color:" + numberInk() +
            "\"><div class=\"number\">" + escapeHtml(str(m_, "number")) + "</div><div class=\"date\">" +
            escapeHtml(str(m_, "date")) + "</div>";
    // The line is dropped unless the due date is a string, so a null date does not leave a label
    // standing alone.
    if (field(m_, "dueDate").is_string())
      out_ += "<div>" + escapeHtml(str(field(m_, "heads"), "due")) + " " + escapeHtml(str(m_, "dueDate")) + "</div>";
    customFields();
    out_ += "</td></tr></table>";
  }

  void customFields() {
    for (const json& f : field(m_, "customFields"))
      if (f.is_object()) out_ += "<div>" + escapeHtml(str(f, "label")) + ": " + escapeHtml(str(f, "value")) + "</div>";
  }

  void headNote() {
    if (field(m_, "headNote").is_string())
      out_ += "<div class=\"headnote\" style=\"margin-top:6pt\">" + escapeLines(str(m_, "headNote")) + "</div>";
  }

  // Heading, item rows and total row each write their cells in the same order: serial, item,
  // quantity, rate, extras, amount. A column added or moved in one of them must change in all
  // three, and in the span count too.
  void items() {
    const json& cols = field(m_, "columns");
    const json& heads = field(m_, "heads");
    const bool sr = on(cols, "sr"), qty = on(cols, "qty"), rate = on(cols, "rate"), unit = on(cols, "unit");
    const json& extra = field(m_, "extra");
    // Width of a section heading row. The 2 stands for the item and amount columns, which are
    // always present: with serial, quantity, rate and two extras the span is 7. The unit is not
    // counted because it prints inside the quantity cell.
    const std::size_t span = 2 + (sr ? 1 : 0) + (qty ? 1 : 0) + (rate ? 1 : 0) + (extra.is_array() ? extra.size() : 0);
    out_ += "<table class=\"items\"><thead><tr>";
    if (sr)
      out_ += "<th style=\"width:" + std::to_string(d_.tpl.serialWidth) + "%\">" + escapeHtml(str(heads, "sr")) + "</th>";
    out_ += "<th>" + escapeHtml(str(heads, "item")) + "</th>";
    if (qty) out_ += "<th class=\"num\">" + escapeHtml(str(heads, "qty")) + "</th>";
    if (rate)
      out_ += "<th class=\"num\" style=\"width:" + std::to_string(d_.tpl.numberWidth) + "%\">" +
              escapeHtml(str(heads, "rate")) + "</th>";
    if (extra.is_array())
      for (const json& e : extra)
        if (e.is_string()) out_ += "<th class=\"num\">" + escapeHtml(e.get<std::string>()) + "</th>";
    out_ += "<th class=\"num amount\" style=\"width:" + std::to_string(d_.tpl.numberWidth) + "%\">" +
            escapeHtml(str(heads, "amount")) + "</th></tr></thead><tbody>";
    for (const json& line : field(m_, "lines")) {
      if (!line.is_object()) continue;
      // A heading belongs to the line that carries it and becomes a full-width row just before
      // that line's own row. The contains check must come first, since operator[] on a const json
      // object requires the key to exist.
      if (line.contains("heading") && line["heading"].is_string())
        out_ += "<tr class=\"heading\"><td colspan=\"" + std::to_string(span) + "\">" +
                escapeHtml(line["heading"].get<std::string>()) + "</td></tr>";
      // The role becomes the row's CSS class; css() has rules for "build", "part" and "warranty".
      // An empty role omits the attribute.
      const std::string role = str(line, "role");
      out_ += "<tr" + (role.empty() ? std::string() : " class=\"" + escapeHtml(role) + "\"") + ">";
      if (sr) out_ += "<td>" + escapeHtml(str(line, "sr")) + "</td>";
      const std::string description = str(line, "description");
      // The first line of the description is the bold name and the rest goes below in small type.
      // For "Laptop\n16 GB" the cut is 6, giving "Laptop" and "16 GB". Without a line break the
      // cut is npos, so substr returns the whole text and no second block is written.
      const std::size_t cut = description.find('\n');
      out_ += "<td class=\"name\"><b>" + escapeHtml(description.substr(0, cut)) + "</b>";
      if (line.contains("tag") && line["tag"].is_string())
        out_ += "<span class=\"tag\">" + escapeHtml(line["tag"].get<std::string>()) + "</span>";
      if (cut != std::string::npos) out_ += "<div class=\"sub\">" + escapeLines(description.substr(cut + 1)) + "</div>";
      out_ += "</td>";
      if (qty) {
        out_ += "<td class=\"num\">" + escapeHtml(str(line, "qtyText"));
        // The unit needs the quantity column, as it is printed beneath the quantity; with that
        // column off it does not appear.
        if (unit && !str(line, "unit").empty()) out_ += "<div class=\"sub\"><i>" + escapeHtml(str(line, "unit")) + "</i></div>";
        out_ += "</td>";
      }
      if (rate) out_ += "<td class=\"num\">" + escapeHtml(str(line, "rate")) + "</td>";
      // Extra values match their headings by position, so a value that is not a string still gets
      // an empty cell to keep later columns in place.
      for (const json& e : field(line, "extra"))
        out_ += "<td class=\"num\">" + escapeHtml(e.is_string() ? e.get<std::string>() : "") + "</td>";
      out_ += "<td class=\"num amount\">" + escapeHtml(str(line, "amount")) + "</td></tr>";
    }
    const json& totalRow = field(m_, "totalRow");
    if (totalRow.is_object()) {
      out_ += "<tr class=\"qtyrow\">";
      if (sr) out_ += "<td></td>";
      out_ += "<td>" + escapeHtml(str(totalRow, "label")) + "</td>";
      if (qty) out_ += "<td class=\"num\">" + escapeHtml(str(totalRow, "qty")) + "</td>";
      if (rate) out_ += "<td class=\"num\">-</td>";
      // One dash per extra column keeps the total amount under the amount heading.
      if (extra.is_array())
        for (std::size_t i = 0; i < extra.size(); ++i) out_ += "<td class=\"num\">-</td>";
      out_ += "<td class=\"num amount\">" + escapeHtml(str(totalRow, "amount")) + "</td></tr>";
    }
    out_ += "</tbody></table>";
  }

  void box(const std::string& heading, const std::string& text) {
    out_ += "<div class=\"box\"><h4>" + escapeHtml(heading) + "</h4><div>" + escapeLines(text) + "</div></div>";
  }

  void bankBox(const std::string& heading, const std::string& text) {
    out_ += "<div class=\"bankbox\"><b>" + escapeHtml(heading) + "</b><div>" + escapeLines(text) + "</div></div>";
  }

  // Lays out two cells side by side, text boxes at 55% and sums at 45%. Pass true when the caller
  // prints the payable, bank and other-details boxes itself, as bandFrame does at the foot;
  // otherwise they would appear twice.
  void notesAndSums(bool bankBoxesBelow) {
    const json& names = field(m_, "names");
    out_ += "<table style=\"width:100%;border-collapse:collapse;margin-top:8pt\"><tr><td class=\"notes\" "
            "style=\"width:55%;vertical-align:top;padding-right:8pt\">";
    if (field(m_, "terms").is_string()) box(str(names, "terms"), str(m_, "terms"));
    if (field(m_, "note").is_string()) box("Note", str(m_, "note"));
    if (!bankBoxesBelow) {
      const json& payable = field(m_, "payableTo");
      if (payable.is_object()) bankBox(str(payable, "title"), str(payable, "text"));
      if (field(m_, "bank").is_string()) bankBox(str(names, "bank"), str(m_, "bank"));
      const json& other = field(m_, "otherDetails");
      if (other.is_object()) bankBox(str(other, "title"), str(other, "text"));
    }
    out_ += "</td><td style=\"width:45%;vertical-align:top\"><table class=\"sums\">";
    // Shared by both lists below, so exactly one row can get the "first" class that the "ruled"
    // and "lines" totals draw borders on. With no totals it goes to the first payment. Skipped
    // entries do not use it up.
    bool first = true;
    auto rows = [&](const json& list) {
      for (const json& r : list) {
        if (!r.is_object()) continue;
        std::string cls = first ? "first" : "";
        if (on(r, "strong")) cls += " strong";
        if (on(r, "tint")) cls += " tint";
        if (on(r, "rule")) cls += " rule";
        out_ += "<tr class=\"" + cls + "\"><td>" + escapeHtml(str(r, "label")) + "</td><td class=\"num\">" +
                escapeHtml(str(r, "value")) + "</td></tr>";
        first = false;
      }
    };
    rows(field(m_, "totals"));
    rows(field(m_, "payments"));
    out_ += "</table></td></tr></table>";
  }

  // Two independent lines, each written if its object is present. The ordinary frame puts them
  // before the thanks and the band frame after.
  void outstandingAndWords() {
    const json& outstanding = field(m_, "outstanding");
    if (outstanding.is_object())
      out_ += "<div style=\"margin-top:6pt\"><b>" + escapeHtml(str(outstanding, "label")) + "</b> " +
              escapeHtml(str(outstanding, "value")) + "</div>";
    const json& words = field(m_, "amountInWords");
    if (words.is_object())
      out_ += "<div style=\"margin-top:4pt\"><b>" + escapeHtml(str(words, "label")) + "</b> " +
              escapeHtml(str(words, "text")) + "</div>";
  }

  // The thanks line is written even when its text is empty, so its margin and div remain; the foot
  // note needs a string.
  void thanksAndFoot() {
    out_ += "<div style=\"margin-top:10pt;font-weight:700\">" + escapeHtml(str(m_, "thankYou")) + "</div>";
    if (field(m_, "footNote").is_string())
      out_ += "<div class=\"footnote\">" + escapeLines(str(m_, "footNote")) + "</div>";
  }

  void picture() {
    const json& image = field(m_, "image");
    if (!image.is_object()) return;
    const std::string size = str(image, "size");
    // A missing or unknown size falls to the smallest limit. The limit caps both sides and keeps
    // the proportions: at medium, a 400 by 200pt image shrinks to 120 by 60pt. Smaller images are
    // not enlarged.
    const int limit = size == "large" ? 190 : size == "medium" ? 120 : 70;
    out_ += "<div style=\"margin-top:8pt\"><img src=\"" + escapeHtml(str(image, "uri")) +
            "\" alt=\"\" style=\"max-width:" + std::to_string(limit) + "pt;max-height:" + std::to_string(limit) +
            "pt\">";
    if (field(image, "description").is_string())
      out_ += "<div class=\"sub\">" + escapeLines(str(image, "description")) + "</div>";
    out_ += "</div>";
  }

  // The signed name decides whether the block appears at all; drawn strokes without a name are not
  // shown.
  void signature() {
    const json& signed_ = field(m_, "signedName");
    if (!signed_.is_string()) return;
    out_ += "<div class=\"signature\">";
    const json& sig = field(m_, "signature");
    if (sig.is_object()) {
      // Paths use a 320 by 160 coordinate space shown at 140 by 70pt, a scale of 0.4375 both ways,
      // so strokes are not distorted and a width of 3 prints at about 1.3pt.
      out_ += "<svg viewBox=\"0 0 320 160\" width=\"140pt\" height=\"70pt\" xmlns=\"http://www.w3.org/2000/svg\">";
      for (const json& path : field(sig, "paths"))
        if (path.is_string())
          out_ += "<path d=\"" + escapeHtml(path.get<std::string>()) + "\" fill=\"none\" stroke=\"" + kInk +
                  "\" stroke-width=\"3\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>";
      out_ += "</svg>";
    } else {
      // A blank of the drawing's height leaves room to sign by hand and keeps the name at a
      // similar place.
      out_ += "<div style=\"height:70pt\"></div>";
    }
    out_ += "<div>" + escapeHtml(signed_.get<std::string>()) + "</div><div><b>" +
            escapeHtml(str(field(m_, "names"), "signature")) + "</b></div></div>";
  }

  // Bank boxes stay beside the sums in this frame, hence the false argument.
  void pageFrame() {
    header();
    title();
    partyBlock();
    headNote();
    items();
    notesAndSums(false);
    outstandingAndWords();
    thanksAndFoot();
    picture();
    signature();
  }

  // Alternative layout that puts client, ship-to and bill details in one tinted row and moves the
  // bank boxes to the foot. It does not call header(), title() or partyBlock(), so the template
  // choices read there have no effect here.
  void bandFrame() {
    if (on(m_, "showHeader")) {
      out_ += "<div class=\"header\" style=\"margin-bottom:8pt\">";
      logo();
      out_ += "<div class=\"company\">" + escapeHtml(str(field(m_, "business"), "name")) + "</div>";
      for (const json& line : field(field(m_, "business"), "lines"))
        if (line.is_string()) out_ += "<div class=\"info\">" + escapeHtml(line.get<std::string>()) + "</div>";
      out_ += "</div>";
    }
    const bool ship = field(m_, "shipTo").is_object();
    out_ += "<table style=\"width:100%;border-collapse:collapse;background:" + std::string(kSlateTint) + "\"><tr>";
    // The left part takes 52% either way: 30% plus the 22% ship-to cell, or 52% for the client
    // alone. The bill details therefore keep the same width.
    partyCell(ship ? "30%" : "52%");
    if (ship) {
      out_ += "<td style=\"width:22%;vertical-align:top;padding:4pt\">";
      shipToBlock();
      out_ += "</td>";
    }
    const std::string title = str(m_, "title");
    out_ += "<td style=\"vertical-align:top;text-align:right;padding:4pt\"><div class=\"title\"><span "
            "style=\"background:" +
            accent_ + ";color:#ffffff;padding:2pt 12pt;border-radius:14pt;letter-spacing:0.19em;text-transform:uppercase\">" +
            escapeHtml(title) + "</span></div>";
    out_ += "<div>" + escapeHtml(title) + " Number " + escapeHtml(str(m_, "number")) + "</div><div>" +
            escapeHtml(title) + " Date " + escapeHtml(str(m_, "date")) + "</div>";
    if (field(m_, "dueDate").is_string()) {
      std::string due = str(field(m_, "heads"), "due");
      // Adds the colon the other labels lack: "Valid Until" becomes "Valid Until :", while the
      // label "Due Date :" already ends in one and is left as it is.
      if (due != "Due Date :") due += " :";
      out_ += "<div>" + escapeHtml(due) + " " + escapeHtml(str(m_, "dueDate")) + "</div>";
    }
    customFields();
    out_ += "</td></tr></table>";
    headNote();
    items();
    notesAndSums(true);
    thanksAndFoot();
    outstandingAndWords();
    picture();
    signature();
    const json& names = field(m_, "names");
    // Collected before any markup is written, so a bill with none of the three gets no empty
    // table. The cells sit side by side in one row in the order they are added here.
    std::vector<std::pair<std::string, std::string>> cells;
    if (field(m_, "payableTo").is_object()) cells.emplace_back(str(m_["payableTo"], "title"), str(m_["payableTo"], "text"));
    if (field(m_, "bank").is_string()) cells.emplace_back(str(names, "bank"), str(m_, "bank"));
    if (field(m_, "otherDetails").is_object())
      cells.emplace_back(str(m_["otherDetails"], "title"), str(m_["otherDetails"], "text"));
    if (!cells.empty()) {
      // Borders must be separate here, because border-spacing has no effect on a collapsed table.
      out_ += "<table style=\"width:100%;border-collapse:separate;border-spacing:6pt;margin-top:8pt\"><tr>";
      for (const auto& [heading, text] : cells)
        out_ += "<td style=\"border:0.6pt solid " + std::string(kBoxRule) + ";vertical-align:top;padding:4pt\"><b>" +
                escapeHtml(heading) + "</b><div>" + escapeLines(text) + "</div></td>";
      out_ += "</tr></table>";
    }
  }

  const json& m_;
  const DerivedStyle& d_;
  std::string accent_;
  std::string out_;
};

}  // namespace

// Entry point. An empty accent is replaced by a default blue before the style is derived. The
// style is a named local because Page keeps a reference to it until render() returns; the returned
// string owns its text and depends on neither the style nor the model.
std::string renderBillPage(const json& model) {
  const DerivedStyle style = deriveStyle(str(model, "template"), str(model, "accent").empty() ? "#3989c6" : str(model, "accent"),
                                         field(model, "options"));
  return Page(model, style).render();
}

}  // namespace vorn::areas::printing
