/*
 * Turns a stored pay run into a payslip. readPayslip loads the run and its worker and fills a
 * PayslipView with finished text, plus the lines of the chat message. The view then goes either to
 * payslipPageHtml for a full page or to payslipRollLines, whose fixed-width lines payslipRollHtml
 * wraps as a page for narrow paper. The layouts calculate no money themselves; amounts come from
 * the run's stored figures. Roll widths are counted in characters, so the line list and the page
 * made from it must use the same RollSize.
 */
#include "areas/staff/payslip_view.hpp"

#include <cmath>
#include <cstdio>

#include "areas/printing/services.hpp"
#include "areas/reports/services.hpp"
#include "areas/staff/payroll_records.hpp"
#include "data/display_format.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

namespace {

// Characters as code points: every byte that does not continue a UTF-8 sequence.
int charCount(std::string_view text) {
  // Continuation bytes have the top bits 10, so they add nothing. The two bytes C3 A9 of an
  // accented e count as one character, where size() would give 2 and shift the columns.
  int n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The byte length of the first `chars` code points.
std::size_t bytesOf(std::string_view text, int chars) {
  // Stops at the first byte of the character after the wanted ones, so the continuation bytes of
  // the last wanted character are still included and no character is split. A shorter text gives
  // its full length.
  std::size_t i = 0;
  for (int seen = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (seen == chars) break;
      ++seen;
    }
  }
  return i;
}

// A negative count becomes 0. Cast to size_t unclamped, it would turn into a huge length, and the
// callers do subtract widths that can go below zero.
std::string spaces(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

// Only the left side is padded, and an odd spare column is left on the right. "PAID" on 32 columns
// gets (32 - 4) / 2 = 14 spaces.
std::string centred(std::string_view text, int width) {
  return spaces((width - charCount(text)) / 2) + std::string(text);
}

std::string rightAligned(std::string_view text, int width) { return spaces(width - charCount(text)) + std::string(text); }

// Collects the lines of one roll slip. Its methods append in call order, so the order of calls is
// the order on paper.
class Roll {
 public:
  explicit Roll(const RollSize& size) : w_(size.columns), label_(size.labelColumn) {}

  void line(std::string text, bool bold = false) { lines_.push_back({std::move(text), bold}); }
  void rule(char c) { line(std::string(static_cast<std::size_t>(w_), c)); }
  void centre(std::string_view text, bool bold = false) {
    for (const std::string& part : wrapText(text, w_)) line(centred(part, w_), bold);
  }
  void wrapped(std::string_view text, bool bold = false) {
    for (std::string& part : wrapText(text, w_)) line(std::move(part), bold);
  }
  // Label on the left, value at the right edge. The value stays on the first line, and a long
  // label continues below it.
  void amount(std::string_view label, std::string_view value, bool bold = false) {
    const int len = charCount(value);
    // A value that would leave fewer than five columns for the label gets its own line. On 32
    // columns a value of 26 characters still shares the line, and one of 27 does not.
    if (len + 6 > w_) {
      wrapped(label, bold);
      line(rightAligned(value, w_), bold);
      return;
    }
    // One column is held back so that at least one space separates label and value.
    std::vector<std::string> parts = wrapText(label, w_ - len - 1);
    // An empty label wraps to no lines at all; without this the value would be lost and parts[0]
    // would not exist.
    if (parts.empty()) parts.push_back("");
    // On 32 columns "Salary" and "300.00" take 6 each, so 32 - 6 - 6 = 20 spaces go between them.
    line(parts[0] + spaces(w_ - len - charCount(parts[0])) + std::string(value), bold);
    for (std::size_t i = 1; i < parts.size(); ++i) line(parts[i], bold);
  }
  void labelValue(std::string_view label, std::string_view value) {
    // Values wrap within the columns to the right of the label: 32 - 13 = 19 on the narrow roll.
    // "05-06-2023 to 11-06-2023" has 24 characters, so it breaks before the second date.
    std::vector<std::string> values = wrapText(value, w_ - label_);
    if (values.empty()) values.push_back("");
    std::size_t first = 0;
    // A label as long as the label column would touch its value, so it goes on its own line and
    // first stays 0: all the value lines then follow below, indented.
    if (charCount(label) >= label_) {
      wrapped(label);
    } else {
      line(std::string(label) + spaces(label_ - charCount(label)) + values[0]);
      first = 1;
    }
    for (std::size_t i = first; i < values.size(); ++i) line(spaces(label_) + values[i]);
  }
  // Lays short label and value pairs out in equal cells, as many per line as the widest pair
  // allows.
  void cells(const std::vector<PayslipItem>& items) {
    int longest = 0;
    for (const PayslipItem& c : items) longest = std::max(longest, charCount(c.label) + 1 + charCount(c.value));
    const int cellWidth = longest + 1;
    // n cells with two spaces between them need n * cellWidth + 2 * (n - 1) columns, which fits
    // when n * (cellWidth + 2) <= w_ + 2. "Paid leave used" with one digit makes a cell of 18: 50
    // / 20 gives 2 per line on 48 columns, and 34 / 20 gives 1 on 32. At least one is kept even if
    // it is too wide.
    const int perLine = std::max(1, (w_ + 2) / (cellWidth + 2));
    // The spare columns are shared out among the cells: with two on 48 columns each gets (48 - 2)
    // / 2 = 23, so values line up from row to row.
    const int padded = (w_ - 2 * (perLine - 1)) / perLine;
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const PayslipItem& c = items[i];
      if (!text.empty()) text += "  ";
      text += c.label + spaces(padded - charCount(c.label) - charCount(c.value)) + c.value;
      // A line ends when it is full or when the items run out, so a half-filled last row is still
      // written.
      if ((i + 1) % static_cast<std::size_t>(perLine) == 0 || i + 1 == items.size()) {
        line(std::move(text));
        // A moved-from string has no guaranteed content, so it is cleared before the empty test
        // above relies on it.
        text.clear();
      }
    }
  }

  // Moves the lines out, so it is the last call on a Roll.
  std::vector<RollLine> take() { return std::move(lines_); }

 private:
  int w_;
  int label_;
  std::vector<RollLine> lines_;
};

}  // namespace

// Any value other than 80 gets the narrow size, so an unexpected roll still prints within 32
// columns.
RollSize rollSize(int roll) { return roll == 80 ? RollSize{48, 16, 227} : RollSize{32, 13, 164}; }

// Breaks at spaces only and folds runs of spaces into one. Blank text gives no lines, which
// callers that need a line must handle. The width must be at least 1: with 0 an overlong word
// would never get shorter and the loop would not end.
std::vector<std::string> wrapText(std::string_view text, int width) {
  std::vector<std::string> lines;
  std::string current;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    // Trailing spaces lead here with an empty word at the end of the text.
    if (word.empty()) continue;
    // A word wider than the line is cut into full lines. The line begun before it is written out
    // first, or the pieces would come out ahead of the text they follow.
    while (charCount(word) > width) {
      if (!current.empty()) {
        lines.push_back(std::move(current));
        current.clear();
      }
      const std::size_t cut = bytesOf(word, width);
      lines.emplace_back(word.substr(0, cut));
      // What remains after the cuts is at most one line wide and goes on as an ordinary word, so
      // the next word can still join it.
      word.remove_prefix(cut);
    }
    if (word.empty()) continue;
    if (current.empty()) {
      current = std::string(word);
    } else if (charCount(current) + 1 + charCount(word) <= width) {
      current += " " + std::string(word);
    } else {
      lines.push_back(std::move(current));
      current = std::string(word);
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

std::vector<RollLine> payslipRollLines(const PayslipView& v, const RollSize& size) {
  Roll roll(size);
  // A stamp other than "void" prints as PAID, so a void run must arrive with exactly that word.
  roll.centre(v.stamp == "void" ? "VOID" : "PAID", true);
  roll.centre(v.shop, true);
  for (const std::string& line : v.shopLines) roll.centre(line);
  roll.rule('=');
  roll.centre("PAYSLIP", true);
  roll.centre(v.period);
  roll.rule('-');
  roll.wrapped(v.name, true);
  roll.wrapped(v.payType);
  if (!v.phone.empty()) roll.labelValue("Phone", v.phone);
  for (const PayslipItem& d : v.details) roll.labelValue(d.label, d.value);
  roll.rule('-');
  roll.amount("EARNINGS", v.amountTitle, true);
  for (const PayslipItem& e : v.earnings) roll.amount(e.label, e.value);
  roll.amount(v.gross.label, v.gross.value, true);
  roll.line("");
  roll.amount("DEDUCTIONS", v.amountTitle, true);
  // Only the wording differs when there are no deductions; the total below is printed either way.
  if (v.deductions.empty()) roll.wrapped("No deductions");
  for (const PayslipItem& d : v.deductions) roll.amount(d.label, d.value);
  roll.amount(v.totalDeductions.label, v.totalDeductions.value, true);
  roll.rule('=');
  roll.amount("NET PAY", v.net, true);
  roll.wrapped(v.netWords);
  roll.rule('=');
  roll.wrapped("ATTENDANCE", true);
  roll.cells(v.days);
  if (v.carried) {
    roll.rule('-');
    roll.amount(v.carried->label, v.carried->value, true);
  }
  for (const std::string& note : v.notes) roll.centre(note, true);
  roll.rule('-');
  roll.centre("This is a computer generated payslip.");
  return roll.take();
}

// Puts the lines into a page exactly as wide as the roll and just high enough for them, so a slip
// is one page of its own length.
std::string payslipRollHtml(const std::vector<RollLine>& lines, const RollSize& size, const std::string& title) {
  const double margin = 4;
  // The text width is divided by the columns, with a character taken as 0.6 of the font size: (227
  // - 8) / (48 * 0.6) gives 7.60pt, and (164 - 8) / (32 * 0.6) gives 8.12pt. Rounding down keeps a
  // full line from growing wider than the paper.
  const double font = std::floor((size.widthPt - 2 * margin) / (size.columns * 0.6) * 100) / 100;
  // One line more than needed, at the line height of 1.3 used in the style, keeps a rounding
  // difference from pushing the end onto a second page. 40 lines at 7.60pt need 8 + 41 * 7.6 * 1.3
  // = 413.08, so 414pt. Change the 1.3 in both places together.
  const double height = std::ceil(2 * margin + static_cast<double>(lines.size() + 1) * font * 1.3);
  char head[512];
  // Only numbers are formatted into the fixed buffer. The title, which can be of any length, is
  // joined as a string below.
  std::snprintf(head, sizeof head,
                "<style>@page{size:%dpt %.0fpt;margin:4pt}html,body{margin:0;padding:0;background:#ffffff;color:#000000}"
                "body{width:%dpt;font-family:'DejaVu Sans Mono','Liberation Mono',monospace;font-size:%.2fpt;"
                "line-height:1.3}div{white-space:pre;min-height:1.3em}b{font-weight:700}</style>",
                size.widthPt, height, size.widthPt - 8, font);
  std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + printing::escapeBillText(title) +
                     "</title>" + head + "</head><body>";
  for (const RollLine& line : lines) {
    // Escaping comes after the layout, because an escaped & is several characters long and would
    // upset the column counts.
    const std::string text = printing::escapeBillText(line.text);
    html += line.bold ? "<div><b>" + text + "</b></div>" : "<div>" + text + "</div>";
  }
  return html + "</body></html>";
}

std::string payslipPageHtml(const PayslipView& v, const std::string& paper, const std::string& title) {
  const auto esc = [](std::string_view text) { return printing::escapeBillText(text); };
  // A4 is the default, so a paper name other than A5 or Letter gives an A4 page.
  int widthPt = 595, heightPt = 842;
  if (paper == "A5") widthPt = 420, heightPt = 595;
  if (paper == "Letter") widthPt = 612, heightPt = 792;
  // A5 is laid out as wide as A4 and scaled down to its width.
  const int layoutWidth = paper == "A5" ? 595 : widthPt;
  // For A5 this is 420 / 595 = 0.7059, and 1 for the other sizes. The transform starts at the top
  // left corner, so the scaled sheet fills the narrower page.
  const double scale = static_cast<double>(widthPt) / layoutWidth;
  const std::string accent = v.accent;
  const bool isVoid = v.stamp == "void";
  // The stamp takes the shop's accent colour when paid and a fixed red when void, so a void slip
  // stands out whatever the accent is.
  const std::string stampColour = isVoid ? "#E94949" : accent;

  std::string h = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + esc(title) + "</title><style>";
  h += "@page{size:" + std::to_string(widthPt) + "pt " + std::to_string(heightPt) + "pt;margin:0}";
  h += "*{box-sizing:border-box}html,body{margin:0;background:#ffffff;color:#1b2430;"
       "font-family:Inter,'Noto Sans','Noto Sans Sinhala','Noto Sans Tamil',sans-serif;font-size:9.5pt}";
  char sheet[256];
  std::snprintf(sheet, sizeof sheet,
                ".sheet{width:%dpt;padding:28pt 30pt;position:relative;transform:scale(%.4f);transform-origin:top left}",
                layoutWidth, scale);
  h += sheet;
  h += ".head{display:flex;justify-content:space-between;gap:12pt;align-items:flex-start}"
       ".shop{font-size:15pt;font-weight:700}.muted{color:#5b6673}.logo img{max-height:54pt;max-width:150pt}"
       ".title{text-align:right}.title .word{font-size:18pt;font-weight:700;letter-spacing:1pt;color:" + accent + "}"
       ".rule{height:2pt;background:" + accent + ";margin:10pt 0 12pt}"
       ".who{position:relative}.who .name{font-size:13pt;font-weight:700}"
       ".facts{display:flex;flex-wrap:wrap;gap:4pt 18pt;margin-top:6pt}.fact .l{color:#5b6673;font-size:8pt}"
       ".stamp{position:absolute;right:8pt;top:4pt;transform:rotate(-14deg);border:2pt solid " + stampColour +
       ";color:" + stampColour + ";font-weight:700;font-size:16pt;padding:2pt 10pt;border-radius:4pt;letter-spacing:2pt}"
       ".tables{display:flex;flex-wrap:wrap;gap:14pt;margin-top:14pt}.tables table{flex:1 1 240pt;border-collapse:collapse}"
       "th,td{padding:4pt 6pt;text-align:left}th{background:#eff3f6}td.a,th.a{text-align:right;white-space:nowrap}"
       "tr.total td{font-weight:700;border-top:1pt solid #dee2e6}tr.none td{color:#5b6673;font-style:italic}"
       ".net{display:flex;justify-content:space-between;align-items:center;gap:12pt;margin-top:14pt;padding:8pt 12pt;"
       "background:" + accent + ";color:#ffffff}.net .big{font-size:15pt;font-weight:700;white-space:nowrap}"
       ".days{display:flex;flex-wrap:wrap;margin-top:6pt;border:1pt solid #dee2e6}.day{flex:1 1 60pt;padding:4pt 6pt;"
       "border-right:1pt solid #dee2e6}.day:last-child{border-right:0}.day .v{font-weight:700;font-size:11pt}.section{margin-top:14pt;font-weight:700}"
       ".note{margin-top:8pt}.void{color:#E94949;font-weight:700}"
       ".signs{display:flex;justify-content:space-between;gap:40pt;margin-top:48pt}.sign{flex:1;border-top:1pt solid #1b2430;"
       "padding-top:4pt;text-align:center}.foot{margin-top:16pt;text-align:center;color:#5b6673;font-size:8pt}";
  h += "</style></head><body><div class=\"sheet\">";

  h += "<div class=\"head\"><div>";
  if (!v.logo.empty()) h += "<div class=\"logo\"><img src=\"" + esc(v.logo) + "\" alt=\"\"></div>";
  h += "<div class=\"shop\">" + esc(v.shop) + "</div>";
  for (const std::string& line : v.shopLines) h += "<div class=\"muted\">" + esc(line) + "</div>";
  h += "</div><div class=\"title\"><div class=\"word\">PAYSLIP</div><div>" + esc(v.period) + "</div></div></div>";
  h += "<div class=\"rule\"></div>";

  h += "<div class=\"who\"><div class=\"name\">" + esc(v.name) + "</div><div class=\"muted\">" + esc(v.payType) + "</div>";
  if (!v.phone.empty()) h += "<div class=\"muted\">" + esc(v.phone) + "</div>";
  h += "<div class=\"facts\">";
  for (const PayslipItem& d : v.details)
    h += "<div class=\"fact\"><div class=\"l\">" + esc(d.label) + "</div><div>" + esc(d.value) + "</div></div>";
  h += "</div><div class=\"stamp\">" + std::string(isVoid ? "VOID" : "PAID") + "</div></div>";

  // Both tables share this. none is the text for an empty list; a null leaves the body with just
  // its total row, and the test on none also keeps esc from being given a null pointer.
  const auto table = [&](const char* heading, const std::vector<PayslipItem>& rows, const PayslipItem& total,
                         const char* none) {
    std::string t = "<table><thead><tr><th>" + esc(heading) + "</th><th class=\"a\">" + esc(v.amountTitle) +
                    "</th></tr></thead><tbody>";
    if (rows.empty() && none) t += "<tr class=\"none\"><td colspan=\"2\">" + esc(none) + "</td></tr>";
    for (const PayslipItem& r : rows) t += "<tr><td>" + esc(r.label) + "</td><td class=\"a\">" + esc(r.value) + "</td></tr>";
    t += "<tr class=\"total\"><td>" + esc(total.label) + "</td><td class=\"a\">" + esc(total.value) + "</td></tr>";
    return t + "</tbody></table>";
  };
  // Earnings need no text for an empty list, because readPayslip always adds the salary row.
  h += "<div class=\"tables\">" + table("Earnings", v.earnings, v.gross, nullptr) +
       table("Deductions", v.deductions, v.totalDeductions, "No deductions") + "</div>";

  h += "<div class=\"net\"><div><div><b>Net pay</b></div><div>" + esc(v.netWords) + "</div></div><div class=\"big\">" +
       esc(v.net) + "</div></div>";
  h += "<div class=\"section\">Attendance</div><div class=\"days\">";
  for (const PayslipItem& d : v.days)
    h += "<div class=\"day\"><div class=\"muted\">" + esc(d.label) + "</div><div class=\"v\">" + esc(d.value) + "</div></div>";
  h += "</div>";
  if (v.carried) h += "<div class=\"note\">" + esc(v.carried->label) + ": <b>" + esc(v.carried->value) + "</b></div>";
  for (const std::string& note : v.notes) h += "<div class=\"note void\">" + esc(note) + "</div>";
  h += "<div class=\"signs\"><div class=\"sign\">Employer signature</div><div class=\"sign\">Employee signature</div></div>";
  h += "<div class=\"foot\">This is a computer generated payslip.</div>";
  return h + "</div></body></html>";
}

// Gives nullopt when the run is not in this shop or its worker cannot be found; both payslip
// operations turn that into null.
std::optional<PayslipRead> readPayslip(data::OperationContext& ctx, const std::string& runId) {
  auto row = ctx.db().get(std::string("SELECT ") + kPayRunColumns + " FROM pay_run WHERE id = ?1 AND org_id = ?2",
                          runId, ctx.orgId());
  if (!row) return std::nullopt;
  const json run = payRunJson(*row);
  auto worker = findWorker(ctx, run["workerId"].get<std::string>());
  if (!worker) return std::nullopt;
  const auto money = [](const json& value) { return reports::reportMoney(value.get<data::Money>()); };
  // A run may have no stored day counts. An empty object then stands in for them, and count below
  // gives 0 for a missing or non-integer entry instead of throwing.
  const json days = run["details"].contains("days") && run["details"]["days"].is_object() ? run["details"]["days"]
                                                                                          : json::object();
  const auto count = [&](const char* key) -> std::int64_t {
    return days.contains(key) && days[key].is_number_integer() ? days[key].get<std::int64_t>() : 0;
  };
  const data::DateSpan period{run["periodFrom"].get<std::string>(), run["periodTo"].get<std::string>()};
  std::optional<std::string> methodName;
  // The method's name is looked up now, so a method renamed since shows its present name. Without
  // a method, or if its row is gone, the "Paid by" line is left out.
  if (run["methodId"].is_string()) {
    if (auto m = ctx.db().get("SELECT name FROM payment_method WHERE id = ?1", run["methodId"].get<std::string>()))
      methodName = m->get<std::string>(0);
  }
  const bool isVoid = !run["voidedAt"].is_null();

  PayslipRead slip;
  slip.run = run;
  slip.workerName = worker->name;
  std::string phone = worker->phone.value_or("");
  // Trims spaces at both ends. With only spaces the first erase empties the string; the second
  // then starts at npos + 1, which is 0, and is harmless.
  phone.erase(0, phone.find_first_not_of(' '));
  phone.erase(phone.find_last_not_of(' ') + 1);
  slip.workerPhone = phone;
  slip.fileBase = "Payslip " + worker->name + " " + period.from;

  PayslipView& v = slip.view;
  const printing::BillShop shop = printing::billShop(ctx);
  v.shop = shop.name;
  v.shopLines = shop.lines;
  v.logo = shop.logo;
  v.accent = shop.accent;
  v.period = periodTitle(period);
  v.heading = "Payslip for " + v.period;
  v.name = worker->name;
  // The pay type comes from the worker as stored now, while the amounts come from the run.
  v.payType = worker->payType == "daily" ? "Daily pay" : "Monthly salary";
  v.phone = phone;
  const std::string span = reports::reportDate(period.from) + " to " + reports::reportDate(period.to);
  v.details.push_back({"Pay period", span});
  v.details.push_back({"Pay date", reports::reportDate(run["paidOn"].get<std::string>())});
  if (methodName) v.details.push_back({"Paid by", *methodName});
  if (worker->startedOn) v.details.push_back({"Worker since", reports::reportDate(*worker->startedOn)});

  // Typed copies for the comparisons and sums; the printed rows format the same stored values.
  // Salary is always listed, and the others only when above 0.
  const data::Money base = run["base"], ot = run["ot"], bonus = run["bonus"], commission = run["commission"];
  const data::Money deduction = run["deduction"], advance = run["advanceDeducted"], carried = run["advanceCarried"];
  v.earnings.push_back({"Salary", money(run["base"])});
  if (ot > 0) v.earnings.push_back({"OT", money(run["ot"])});
  if (bonus > 0) v.earnings.push_back({"Bonus / allowance", money(run["bonus"])});
  if (commission > 0) v.earnings.push_back({"Commission", money(run["commission"])});
  if (deduction > 0) v.deductions.push_back({"Absent / Leave deduction", money(run["deduction"])});
  if (advance > 0) v.deductions.push_back({"Advance deducted", money(run["advanceDeducted"])});
  v.amountTitle = "Amount (" + data::currencyLabel() + ")";
  // The absence deduction is listed under deductions, so this gross is the sum of the earnings
  // before it. A salary of 30000 with 2885 deducted shows 30000 here, 2885 as total deductions and
  // 27115 as net.
  v.gross = {"Gross earnings", reports::reportMoney(base + ot + bonus + commission)};
  v.totalDeductions = {"Total deductions", reports::reportMoney(deduction + advance)};
  v.net = reports::reportMoney(run["net"].get<data::Money>(), true);
  v.netWords = printing::shopAmountInWords(ctx, run["net"].get<data::Money>(), "Rupees", "Cents");
  // Zero counts are kept, so the attendance block has the same six cells on every slip.
  for (const auto& [label, key] : std::vector<std::pair<const char*, const char*>>{{"Work days", "workDays"},
                                                                                    {"Present", "present"},
                                                                                    {"Half day", "half"},
                                                                                    {"Leave", "leave"},
                                                                                    {"Absent", "absent"},
                                                                                    {"Paid leave used", "paidLeaveUsed"}}) {
    v.days.push_back({label, std::to_string(count(key))});
  }
  if (carried > 0) v.carried = PayslipItem{"Carried to next pay", money(run["advanceCarried"])};
  if (isVoid) v.notes.push_back("This pay is void");
  // Both layouts compare this word with "void", so it has to match them exactly.
  v.stamp = isVoid ? "void" : "paid";

  // The chat text: the pay lines as the pay dialog shows them, then their footer.
  PayFigures figures;
  // Figures are refilled from the run and not calculated again, so later attendance or rate
  // changes do not alter the text of a paid period.
  figures.monthDays = count("monthDays");
  figures.workDays = count("workDays");
  figures.present = count("present");
  figures.half = count("half");
  figures.leave = count("leave");
  figures.absent = count("absent");
  figures.paidLeaveUsed = count("paidLeaveUsed");
  figures.base = base;
  figures.deduction = deduction;
  figures.ot = ot;
  figures.bonus = bonus;
  figures.commission = commission;
  // The run's stored gross is used here only, for payLines; the slip itself shows the sum made
  // above.
  figures.gross = run["gross"];
  figures.advanceDeducted = advance;
  figures.advanceCarried = carried;
  figures.net = run["net"];
  const data::ReportDoc lines = payLines(*worker, period, figures, PaidNote{run["paidOn"], methodName, isVoid});
  slip.shareBody.push_back("Here is your payslip for " + span + ".");
  slip.shareBody.push_back("");
  for (const data::ReportRow& r : lines.rows) {
    const std::string text = r.cells[0] + ": " + r.cells[1];
    // Asterisks around a line make it bold in WhatsApp, which sets the net line apart.
    slip.shareBody.push_back(r.kind == "total" ? "*" + text + "*" : text);
  }
  slip.shareBody.push_back("");
  // The footer from payLines brings the working days, the payment note and, for a void run, the
  // line saying so.
  for (const std::string& line : lines.footer) slip.shareBody.push_back(line);
  return slip;
}

}  // namespace vorn::areas::staff
