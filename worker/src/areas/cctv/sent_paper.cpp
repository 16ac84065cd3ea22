// cctvSentPaper and cctvSentBlocks: the delivery paper of what went to a project's site. One
// send entry, or every send that is not undone, with each item's quantity and the serial
// numbers sent; as a page of a paper size or as receipt roll blocks.
#include <cstdio>
#include <map>

#include "areas/cctv/plan.hpp"
#include "areas/printing/services.hpp"
#include "data/display_format.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::cctv {

using nlohmann::json;

namespace {

// Builds the delivery paper for the items sent to a site, in two forms from the same data.
// sentView gathers the project, the customer and the live sends into a SentView, adding up the
// sends of each item into one SentLine. cctvSentPaper turns that view into an HTML page, and
// cctvSentBlocks turns it into a JSON list of blocks. Both take their quantities from qtyText and
// the shop heading from printing::billShop, so a change to the content usually has to be made in
// both.
struct SentLine {
  std::string description;
  std::string unit;
  Quantity qty = 0;
  std::vector<std::string> serials;
};

struct SentView {
  std::string number;
  std::string name;
  std::optional<std::string> site;
  std::string customer;
  std::optional<std::string> phone;
  std::string dates;  // the send's date, or the first and last dates of the sends
  std::vector<SentLine> lines;
};

// Reads only sends, so the quantities are what was sent, with later returns not taken off. Without
// an entry id all live sends are merged; with one, only the moves of that entry count. A project
// without sends gives a view with no lines and empty dates, while an entry id that matches nothing
// throws.
SentView sentView(data::OperationContext& ctx, const std::string& id, const std::optional<std::string>& entryId) {
  auto& db = ctx.db();
  const Project project = loadProject(ctx, id);
  const std::vector<Item> items = loadItems(ctx, project.id);
  const std::vector<Move> moves = loadMoves(ctx, project.id);
  SentView view;
  view.number = project.number;
  view.name = project.name;
  // The site and the customer's name and phone are not taken from Project, so they need a query of
  // their own. The row is used unchecked because loadProject has already found the project.
  auto head = db.get("SELECT c.site, p.name, p.phone FROM cctv_project c JOIN party p ON p.id = c.party_id WHERE "
                     "c.id = ?1",
                     project.id);
  view.site = head->get<std::optional<std::string>>(0);
  view.customer = head->get<std::string>(1);
  view.phone = head->get<std::optional<std::string>>(2);
  std::map<std::string, SentLine> byItem;
  std::string first;
  std::string last;
  for (const Move& move : moves) {
    if (move.kind != "send" || move.voided) continue;
    if (entryId && move.entryId != *entryId) continue;
    // Creates the line on the first send of an item and finds it again on later ones: sends of
    // 2000 and 1000 for one item end as a single line of 3000.
    SentLine& line = byItem[move.itemId];
    line.qty += move.qty;
    for (const std::string& serialId : move.serialIds) {
      auto serial = db.get("SELECT serial FROM product_serial WHERE id = ?1", serialId);
      // A serial number whose record is gone is left off the paper; the quantity still includes
      // its unit.
      if (serial) line.serials.push_back(serial->get<std::string>(0));
    }
    // Dates are compared as text, which gives the right order only while they are stored with the
    // year first. An empty `first` means no send has been seen yet.
    if (first.empty() || move.occurredOn < first) first = move.occurredOn;
    if (move.occurredOn > last) last = move.occurredOn;
  }
  // An entry that is not a live send has nothing to print.
  if (entryId && byItem.empty()) throw data::DomainError("cctv.entry_not_found", "This entry no longer exists.");
  // Walks the items, not the map, so the lines follow the plan's order; the map is sorted by item
  // id.
  for (const Item& item : items) {
    auto found = byItem.find(item.id);
    if (found == byItem.end()) continue;
    found->second.description = item.description;
    found->second.unit = item.unit.value_or("");
    view.lines.push_back(found->second);
  }
  if (!first.empty()) {
    // One date when all sends fall on the same day, otherwise the first and last joined by a dash.
    view.dates = first == last ? data::formatDateText(first)
                               : data::formatDateText(first) + " – " + data::formatDateText(last);
  }
  return view;
}

// A quantity as the paper shows it: whole units without decimals, a part without its trailing zeros,
// and the unit after it.
std::string qtyText(const SentLine& line) {
  std::string text = data::formatQty(line.qty);
  while (text.back() == '0') text.pop_back();
  // A whole quantity still ends in its point here: "3.000" has been cut to "3." and becomes "3",
  // while "2.500" is already "2.5".
  if (text.back() == '.') text.pop_back();
  return line.unit.empty() ? text : text + " " + line.unit;
}

std::string fileNameOf(const SentView& view) { return "Items Sent " + view.number; }

// Writes a number with two decimals for a CSS length, so 80 becomes "80.00"; the caller adds the
// unit.
std::string mm(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

// Assembles the page as one string, with the style sheet in its head, and answers it with a file
// name. Shop, project and item texts pass through escapeBillText, since a character such as <
// would otherwise be read as markup.
json cctvSentPaper(Ctx& ctx, const CctvSentPaperArgs& args) {
  using printing::escapeBillText;
  const SentView view = sentView(ctx, args.id, args.entryId);
  const bool roll = args.paper == "T58" || args.paper == "T80";
  // The last choice, 58, is also what an unlisted paper gets. Only the roll papers use the width;
  // the others put the paper's name in the page rule.
  const double width = args.paper == "A4" ? 210 : args.paper == "A5" ? 148 : args.paper == "T80" ? 80 : 58;
  const printing::BillShop shop = printing::billShop(ctx);
  // A roll has a fixed width and a height that follows the content: T80 gives "size:80.00mm auto"
  // with a margin of 3mm, while A4 gives "size:A4" with 12mm.
  std::string html =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>ITEMS SENT " + escapeBillText(view.number) +
      "</title><style>@page{size:" + (roll ? mm(width) + "mm auto" : args.paper) + ";margin:" + (roll ? "3mm" : "12mm") +
      "}body{margin:0;font-family:sans-serif;font-size:" + (roll ? "9pt" : "11pt") +
      ";color:#000}.shop{text-align:center}.shop h1{font-size:1.4em;margin:0}.shop p{margin:0}"
      ".pill{display:block;margin:2mm auto;padding:1mm 4mm;border:1px solid #000;border-radius:4mm;"
      "text-align:center;font-weight:bold;width:max-content}.two{display:flex;justify-content:space-between;gap:4mm}"
      "table{width:100%;border-collapse:collapse}th,td{text-align:left;padding:0.8mm 2mm 0.8mm 0;vertical-align:top;"
      "word-break:break-word}thead th{border-bottom:1px solid #000}td.q,th.q{text-align:right;white-space:nowrap}"
      ".desc{white-space:pre-wrap}.sn{font-size:0.85em;color:#333}hr{border:0;border-top:1px solid #000}"
      ".sign{margin-top:14mm;display:flex;justify-content:space-between;gap:8mm}.sign span{border-top:1px solid "
      "#000;padding-top:1mm;flex:1;text-align:center}</style></head><body>";
  html += "<div class=\"shop\"><h1>" + escapeBillText(shop.name) + "</h1>";
  for (const std::string& line : shop.lines) html += "<p>" + escapeBillText(line) + "</p>";
  html += "</div><span class=\"pill\">ITEMS SENT</span>";
  html += "<div class=\"two\"><span>No: <b>" + escapeBillText(view.number) + "</b></span><span>" +
          escapeBillText(view.dates) + "</span></div><hr><table>";
  // Escapes both label and value itself, so callers pass plain text; escaping beforehand would
  // show the entities on the paper.
  auto row = [&](const std::string& label, const std::string& value) {
    html += "<tr><th>" + escapeBillText(label) + "</th><td>" + escapeBillText(value) + "</td></tr>";
  };
  row("Project", view.name);
  if (view.site) row("Site", *view.site);
  row("Customer", view.customer);
  if (view.phone) row("Phone", *view.phone);
  html += "</table><hr><table><thead><tr><th>#</th><th>Item</th><th class=\"q\">Qty</th></tr></thead><tbody>";
  int n = 0;
  for (const SentLine& line : view.lines) {
    // The pre-wrap style of the desc class keeps the line breaks typed into a description.
    html += "<tr><td>" + std::to_string(++n) + "</td><td><div class=\"desc\">" + escapeBillText(line.description) +
            "</div>";
    if (!line.serials.empty()) {
      std::string serials;
      for (const std::string& s : line.serials) serials += (serials.empty() ? "" : ", ") + s;
      html += "<div class=\"sn\">S/N: " + escapeBillText(serials) + "</div>";
    }
    html += "</td><td class=\"q\">" + escapeBillText(qtyText(line)) +
            "</td></tr>";
  }
  html += "</tbody></table><div class=\"sign\"><span>Delivered by</span><span>Received by</span></div></body></html>";
  return {{"html", html}, {"fileName", fileNameOf(view)}};
}

// Follows the same order as the page: shop, title, number and dates, project details, items,
// signature. The texts go in unescaped because they are JSON values and not markup.
json cctvSentBlocks(Ctx& ctx, const CctvSentBlocksArgs& args) {
  const SentView view = sentView(ctx, args.id, args.entryId);
  json blocks = json::array();
  auto text = [&](const std::string& value, const char* align, bool bold) {
    blocks.push_back({{"kind", "text"}, {"text", value}, {"align", align}, {"bold", bold}, {"muted", false}});
  };
  auto columns = [&](const std::string& left, const std::string& right, bool bold) {
    blocks.push_back({{"kind", "columns"}, {"left", left}, {"right", right}, {"bold", bold}, {"muted", false},
                      {"small", false}});
  };
  const printing::BillShop shop = printing::billShop(ctx);
  text(shop.name, "center", true);
  for (const std::string& line : shop.lines) text(line, "center", false);
  blocks.push_back({{"kind", "pill"}, {"text", "ITEMS SENT"}});
  columns("No: " + view.number, view.dates, false);
  blocks.push_back({{"kind", "rule"}});
  text("Project: " + view.name, "left", false);
  if (view.site) text("Site: " + *view.site, "left", false);
  text("Customer: " + view.customer, "left", false);
  if (view.phone) text("Phone: " + *view.phone, "left", false);
  blocks.push_back({{"kind", "rule"}});
  columns("Item", "Qty", true);
  for (const SentLine& line : view.lines) {
    // The description and quantity share one row; serial numbers follow in a text block of their
    // own, so a long list does not squeeze the quantity.
    columns(line.description, qtyText(line), false);
    if (!line.serials.empty()) {
      std::string serials;
      for (const std::string& s : line.serials) serials += (serials.empty() ? "" : ", ") + s;
      text("S/N: " + serials, "left", false);
    }
  }
  blocks.push_back({{"kind", "rule"}});
  text("Received by: ____________", "left", false);
  (void)args.roll;
  return blocks;
}

}  // namespace vorn::areas::cctv
