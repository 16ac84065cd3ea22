// The repair papers' rows, as page HTML and as roll blocks.
#include "areas/repairs/papers.hpp"

#include <cstdio>

#include "areas/labels/services.hpp"
#include "areas/printing/services.hpp"
#include "data/display_format.hpp"

namespace vorn::areas::repairs {

using nlohmann::json;

namespace {

// Turns one JobView into a printed paper in two forms: paperHtml writes a complete page for a
// paper size, and paperBlocks a JSON array of blocks for the roll printer or the sticker. Both
// take the device rows from deviceFields and the amounts from moneyFields as label and value
// pairs, so a change there shows in both forms. The customer, phone, instructions, technician and
// photo rows are written out in each function and have to be kept alike by hand. The context
// serves only to read the shop's heading through billShop.
struct Field {
  std::string label;
  std::string value;
};

// Gives CSS and SVG lengths two decimals, so 58 becomes 58.00 and 0.379 becomes 0.38. The decimal
// mark follows the C locale, and both formats need it to be a point.
std::string mm(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// Null and empty values add no row, so a paper never shows one of these labels with nothing beside
// it.
void add(std::vector<Field>& out, const char* label, const std::optional<std::string>& value) {
  if (value && !value->empty()) out.push_back({label, *value});
}

// The device rows every paper shows, after the customer.
std::vector<Field> deviceFields(const JobView& job) {
  std::vector<Field> out;
  add(out, "Device", job.device);
  add(out, "Serial", job.serial);
  add(out, "Accessories", job.accessories);
  add(out, "Condition", job.condition);
  add(out, "Faults", job.faults);
  add(out, "Work to Do", job.workToDo);
  return out;
}

// Estimate and advance only when above 0; the balance only while there is an estimate.
std::vector<Field> moneyFields(const JobView& job) {
  std::vector<Field> out;
  if (job.estimate > 0) out.push_back({"Estimate", data::formatMoneyText(job.estimate)});
  if (job.advance > 0) out.push_back({"Advance paid", data::formatMoneyText(job.advance)});
  if (job.estimate > 0) {
    // An advance above the estimate shows a balance of 0 instead of a negative one: 5000 less 2000
    // gives 3000, but 5000 less 7000 gives 0.
    out.push_back({"Balance estimate", data::formatMoneyText(std::max<data::Money>(0, job.estimate - job.advance))});
  }
  return out;
}

std::string title(const std::string& doc) { return doc == "receipt" ? "REPAIR RECEIPT" : "JOB CARD"; }

}  // namespace

// The width is shared out over the code's modules plus a quiet zone on both sides. With 100
// modules, a quiet zone of 10 and 60 mm, total is 120, a module is 0.5 mm and the first bar starts
// at 5 mm.
std::string barcodeSvg(const std::string& text, double widthMm, double heightMm) {
  const std::optional<labels::Barcode> bars = labels::code128(text);
  if (!bars) return "";
  const int total = bars->modules + 2 * bars->quiet;
  const double module = widthMm / total;
  std::string rects;
  double x = bars->quiet * module;
  // The widths alternate between bar and space, beginning with a bar. Spaces draw nothing but
  // still move x, and x itself stays unrounded so that the rounding in mm() does not add up along
  // the code.
  bool bar = true;
  for (int width : bars->widths) {
    if (bar) rects += "<rect x=\"" + mm(x) + "\" y=\"0\" width=\"" + mm(width * module) + "\" height=\"" + mm(heightMm) + "\"/>";
    x += width * module;
    bar = !bar;
  }
  // The viewBox repeats the size in millimetres, which makes one SVG unit one millimetre and lets
  // the bars use their positions as they are.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + mm(widthMm) + "mm\" height=\"" + mm(heightMm) +
         "mm\" viewBox=\"0 0 " + mm(widthMm) + " " + mm(heightMm) + "\" fill=\"#000\">" + rects + "</svg>";
}

std::string paperHtml(data::OperationContext& ctx, const JobView& job, const std::string& doc, const std::string& paper) {
  using printing::escapeBillText;
  const bool roll = paper == "T58" || paper == "T80";
  // The width sets the printable space: A4 leaves 210 - 24 = 186 mm, A5 124, T80 80 - 6 = 74 and
  // T58 52.
  const double width = paper == "A4" ? 210 : paper == "A5" ? 148 : paper == "T80" ? 80 : 58;
  const double margin = roll ? 3 : 12;
  const double inner = width - 2 * margin;
  const printing::BillShop shop = printing::billShop(ctx);

  // A4 and A5 go into the page rule under their own names, while a roll gives its width in
  // millimetres. The pre-wrap on cells and terms keeps line breaks typed into the stored texts.
  std::string html = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + escapeBillText(title(doc)) + " " +
                     escapeBillText(job.number) + "</title><style>@page{size:" +
                     (roll ? mm(width) + "mm auto" : paper) + ";margin:" + mm(margin) +
                     "mm}body{margin:0;font-family:sans-serif;font-size:" + (roll ? "9pt" : "11pt") +
                     ";color:#000}.shop{text-align:center}.shop h1{font-size:1.4em;margin:0}"
                     ".shop p{margin:0}.pill{display:block;margin:2mm auto;padding:1mm 4mm;border:1px solid #000;"
                     "border-radius:4mm;text-align:center;font-weight:bold;width:max-content}"
                     ".two{display:flex;justify-content:space-between}table{width:100%;border-collapse:collapse}"
                     "th{text-align:left;font-weight:normal;color:#444;padding:0.6mm 2mm 0.6mm 0;vertical-align:top;"
                     "white-space:nowrap}td{padding:0.6mm 0;white-space:pre-wrap;word-break:break-word}"
                     ".money td{text-align:right}hr{border:0;border-top:1px solid #000}"
                     ".terms{font-size:0.85em;white-space:pre-wrap}.code{text-align:center;margin-top:3mm}"
                     ".code p{margin:1mm 0 0;font-weight:bold}</style></head><body>";
  html += "<div class=\"shop\"><h1>" + escapeBillText(shop.name) + "</h1>";
  for (const std::string& line : shop.lines) html += "<p>" + escapeBillText(line) + "</p>";
  html += "</div><span class=\"pill\">" + title(doc) + "</span>";
  html += "<div class=\"two\"><span>No: <b>" + escapeBillText(job.number) + "</b></span><span>Received: " +
          escapeBillText(job.receivedOn) + "</span></div><hr><table>";
  // Escapes both parts, so callers pass plain text; escaping it beforehand would print the
  // entities. It appends to html directly and is only usable while the table is open.
  auto row = [&](const std::string& label, const std::string& value) {
    html += "<tr><th>" + escapeBillText(label) + "</th><td>" + escapeBillText(value) + "</td></tr>";
  };
  row("Customer", job.customer);
  if (job.phone) row("Phone", *job.phone);
  for (const Field& field : deviceFields(job)) row(field.label, field.value);
  // The job card names the technician and leaves out amounts and terms, and the receipt does the
  // opposite. Each branch closes the table itself because the receipt goes on with a second one.
  if (doc == "jobcard") {
    if (job.instructions) row("Instructions", *job.instructions);
    if (job.technician) row("Technician", *job.technician);
    if (job.photoCount > 0) row("Photos", std::to_string(job.photoCount));
    html += "</table>";
  } else {
    if (job.instructions) row("Instructions", *job.instructions);
    if (job.photoCount > 0) row("Photos", std::to_string(job.photoCount));
    html += "</table>";
    const std::vector<Field> money = moneyFields(job);
    if (!money.empty()) {
      html += "<hr><table class=\"money\">";
      for (const Field& field : money) {
        html += "<tr><th>" + escapeBillText(field.label) + "</th><td>" + escapeBillText(field.value) + "</td></tr>";
      }
      html += "</table>";
    }
    html += "<hr><p class=\"terms\">" + escapeBillText(job.termsEn) + "</p>";
    if (!job.termsSi.empty()) html += "<p class=\"terms\">" + escapeBillText(job.termsSi) + "</p>";
  }
  // On a roll the bars fill the printable width, 74 mm on T80 and 52 on T58; on a sheet they stop
  // at 80 mm. When the number cannot be drawn the SVG is empty and the printed number below still
  // identifies the job.
  const double barWidth = std::min(inner, roll ? inner : 80.0);
  html += "<div class=\"code\">" + barcodeSvg(job.number, barWidth, roll ? 10 : 15) + "<p>" +
          escapeBillText(job.number) + "</p></div></body></html>";
  return html;
}

json paperBlocks(data::OperationContext& ctx, const JobView& job, const std::string& doc) {
  json blocks = json::array();
  auto text = [&](const std::string& value, const char* align, bool bold, int size = 1) {
    json block = {{"kind", "text"}, {"text", value}, {"align", align}, {"bold", bold}, {"muted", false}};
    // The size key is present only when it differs from 1, which here is just the sticker's
    // number.
    if (size != 1) block["size"] = size;
    blocks.push_back(block);
  };
  auto tagged = [&](const std::string& label, const std::string& value) { text(label + ": " + value, "left", false); };
  // The sticker has to return here, before the shop heading and the rows that the two larger
  // papers share.
  if (doc == "sticker") {
    text(job.number, "center", true, 2);
    if (job.phone) text(*job.phone, "center", false);
    blocks.push_back({{"kind", "barcode"}, {"value", job.number}});
    return blocks;
  }
  const printing::BillShop shop = printing::billShop(ctx);
  text(shop.name, "center", true);
  for (const std::string& line : shop.lines) text(line, "center", false);
  blocks.push_back({{"kind", "pill"}, {"text", title(doc)}});
  blocks.push_back({{"kind", "columns"}, {"left", "No: " + job.number}, {"right", job.receivedOn},
                    {"bold", false}, {"muted", false}, {"small", false}});
  blocks.push_back({{"kind", "rule"}});
  tagged("Customer", job.customer);
  if (job.phone) tagged("Phone", *job.phone);
  for (const Field& field : deviceFields(job)) tagged(field.label, field.value);
  if (job.instructions) tagged("Instructions", *job.instructions);
  if (doc == "jobcard") {
    if (job.technician) tagged("Technician", *job.technician);
  }
  if (job.photoCount > 0) tagged("Photos", std::to_string(job.photoCount));
  if (doc == "receipt") {
    const std::vector<Field> money = moneyFields(job);
    if (!money.empty()) {
      blocks.push_back({{"kind", "rule"}});
      for (const Field& field : money) {
        // Bold is chosen by comparing the label with the text set in moneyFields, so renaming it
        // there alone would lose the emphasis.
        blocks.push_back({{"kind", "columns"}, {"left", field.label}, {"right", field.value},
                          {"bold", field.label == "Balance estimate"}, {"muted", false}, {"small", false}});
      }
    }
    blocks.push_back({{"kind", "rule"}});
    text(job.termsEn, "left", false);
    // The second terms text is optional, and skipping it when empty avoids an empty text block.
    if (!job.termsSi.empty()) text(job.termsSi, "left", false);
  }
  blocks.push_back({{"kind", "rule"}});
  blocks.push_back({{"kind", "barcode"}, {"value", job.number}});
  text(job.number, "center", true);
  return blocks;
}

}  // namespace vorn::areas::repairs
