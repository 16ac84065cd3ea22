/*
 * Turns a bill model into a flat JSON array of print blocks, in the order they are to appear from
 * top to bottom. Each block names its shape in "kind", and the small helpers build the shapes that
 * recur. rollBlocks walks the model once and appends as it goes, so moving a section in the code
 * moves it on the print. Amounts pass through rollMoney, which drops the currency mark; the net
 * total alone gets one back.
 */
#include "areas/printing/roll_blocks.hpp"

#include "areas/printing/bill_fields.hpp"
#include "build_settings.hpp"

#include <algorithm>
#include <cctype>

namespace vorn::areas::printing {

using nlohmann::json;

namespace {


// Upper case of the ASCII letters; other letters stay as written.
std::string upper(std::string text) {
  // The cast keeps bytes above 127, as in UTF-8 letters, within the range toupper accepts.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

json text(const std::string& value, const char* align = "left", bool bold = false, bool muted = false, int size = 1) {
  json block = {{"kind", "text"}, {"text", value}, {"align", align}, {"bold", bold}, {"muted", muted}};
  // The size is written only when it is not 1, so whoever reads the block has to take a missing
  // size as 1.
  if (size != 1) block["size"] = size;
  return block;
}

json columns(const std::string& left, const std::string& right, bool bold = false, bool muted = false,
             bool small = false) {
  return {{"kind", "columns"}, {"left", left}, {"right", right}, {"bold", bold}, {"muted", muted}, {"small", small}};
}

json rule() { return {{"kind", "rule"}}; }
json hair(bool heavy = false) { return {{"kind", "hair"}, {"heavy", heavy}}; }

std::vector<std::string> descriptionLines(const std::string& value) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The test is <= so that empty text still gives one empty line; rollBlocks calls front() on the
  // result and relies on that. "a\nb" gives "a" and "b", and a closing line break gives a last
  // empty line.
  while (start <= value.size()) {
    std::size_t end = value.find('\n', start);
    if (end == std::string::npos) end = value.size();
    lines.push_back(value.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Takes the currency mark off a formatted amount and keeps its sign. The sign has to come off
// first because it stands before the currency: "(-) Rs 250.00" becomes "(-) 250.00" and "-LKR
// 5.00" becomes "-5.00". Text with neither mark comes back unchanged.
std::string rollMoney(const std::string& value) {
  std::string sign;
  std::string rest = value;
  if (startsWith(rest, "(-) ")) sign = "(-) ", rest = rest.substr(4);
  else if (startsWith(rest, "-")) sign = "-", rest = rest.substr(1);
  if (startsWith(rest, "Rs ")) rest = rest.substr(3);
  else if (startsWith(rest, "LKR ")) rest = rest.substr(4);
  return sign + rest;
}

// The tail of the credit line; without a support phone in the build it is empty, so no lone
// separator is printed.
std::string creditAfter() {
  const std::string phone = kBuildSupportPhone;
  return phone.empty() ? std::string() : "  |  " + phone;
}

// Builds the whole list from the model m without changing it. Sections whose data is missing are
// mostly left out, while the title, number row, column heads, net total, closing line and credit
// are added for every bill.
json rollBlocks(const json& m) {
  json blocks = json::array();
  const json& thermal = field(m, "thermal");
  const json& columnsShown = field(m, "columns");
  const bool sr = on(columnsShown, "sr"), unitShown = on(columnsShown, "unit"), qtyShown = on(columnsShown, "qty"),
             rateShown = on(columnsShown, "rate");

  // 1-3: title, shop, stamp of a cancelled bill.
  blocks.push_back({{"kind", "pill"}, {"text", upper(str(m, "title"))}});
  blocks.push_back(rule());
  if (on(m, "showHeader")) {
    const json& business = field(m, "business");
    blocks.push_back(text(upper(str(business, "name")), "center", true, false, 2));
    for (const json& line : field(business, "lines"))
      if (line.is_string()) blocks.push_back(text(line.get<std::string>(), "center", false, true));
    blocks.push_back(rule());
  }
  if (on(m, "cancelled")) {
    blocks.push_back(text("CANCELLED", "center", true, false, 2));
    blocks.push_back(rule());
  }

  // 4: number, date, party and fields.
  blocks.push_back(hair(true));
  // The thermal date with its time is preferred; the plain bill date stands in when that is empty.
  const std::string when = str(thermal, "dateTime").empty() ? str(m, "date") : str(thermal, "dateTime");
  blocks.push_back(columns(str(m, "number"), when, true));
  if (field(m, "dueDate").is_string())
    blocks.push_back(columns(str(field(m, "heads"), "due"), str(m, "dueDate"), false, true));
  const json& client = field(m, "client");
  // The client's further lines hang on the name: without a name none of them print.
  if (!str(client, "name").empty()) {
    blocks.push_back(columns(str(m, "partyLabel"), str(client, "name"), false, true));
    for (const json& line : field(client, "lines"))
      if (line.is_string()) blocks.push_back(text(line.get<std::string>(), "right", false, true));
  }
  const json& ship = field(m, "shipTo");
  if (ship.is_object()) {
    const json& lines = field(ship, "lines");
    // The first address line shares the row with the label, so the loop below starts at 1 and sets
    // the others right-aligned beneath it.
    blocks.push_back(columns(str(ship, "label"), lines.is_array() && !lines.empty() ? lines[0].get<std::string>() : "",
                             false, true));
    for (std::size_t i = 1; lines.is_array() && i < lines.size(); ++i)
      blocks.push_back(text(lines[i].get<std::string>(), "right", false, true));
  }
  for (const json& f : field(m, "customFields")) blocks.push_back(columns(str(f, "label"), str(f, "value")));
  blocks.push_back(hair(true));

  // 5-6: the lines.
  if (field(m, "headNote").is_string()) blocks.push_back(text(str(m, "headNote"), "left", false, true));
  blocks.push_back(columns("DESCRIPTION", "AMOUNT", true, false, true));
  blocks.push_back(hair());
  for (const json& line : field(m, "lines")) {
    if (!line.is_object()) continue;
    if (field(line, "heading").is_string()) blocks.push_back(text(str(line, "heading"), "left", true));
    const std::string role = str(line, "role");
    const std::vector<std::string> description = descriptionLines(str(line, "description"));
    json item = {{"kind", "item"}};
    if (sr && !str(line, "sr").empty()) item["no"] = str(line, "sr");
    // A warranty row keeps its whole description as the name. Other rows show the first line here
    // and the remaining ones under "details", so no line is printed twice.
    item["name"] = role == "warranty" ? str(line, "description") : description.front();
    // The net amount of the line is preferred, and its plain amount is used when net is empty.
    item["amount"] = rollMoney(str(line, "net").empty() ? str(line, "amount") : str(line, "net"));
    std::string quantity;
    // A part with a qty of exactly 1000 prints no quantity, and neither does a warranty row.
    const bool partOfOne = role == "part" && field(line, "qty") == 1000;
    if (qtyShown && role != "warranty" && !partOfOne) {
      quantity = str(line, "qtyText");
      if (unitShown && !str(line, "unit").empty()) quantity += " " + str(line, "unit");
      // The discount is nested under the rate, so hiding the rate column hides it as well. With
      // everything shown, a quantity of "2", unit "pcs", rate "Rs 150.00" and discount "10%" read
      // "2 pcs × 150.00 (- 10%)".
      if (rateShown && !str(line, "unitRate").empty()) {
        quantity += " \u00d7 " + rollMoney(str(line, "unitRate"));
        if (!str(line, "discountText").empty()) quantity += " (- " + str(line, "discountText") + ")";
      }
    }
    std::string sub = str(line, "warrantyShort");
    // Warranty and quantity share one line, with the separator only between two present texts: "1
    // year | 2 pcs". If both are empty, the item has no "sub" key.
    if (!quantity.empty()) sub += (sub.empty() ? "" : " | ") + quantity;
    if (!sub.empty()) item["sub"] = sub;
    json details = json::array();
    if (role != "warranty")
      for (std::size_t i = 1; i < description.size(); ++i) details.push_back(description[i]);
    item["details"] = details;
    item["part"] = role == "part" || role == "warranty";
    if (field(line, "tag").is_string()) item["tag"] = str(line, "tag");
    blocks.push_back(std::move(item));
  }

  // 7-8: sums and the net total.
  const json& totals = field(m, "totals");
  blocks.push_back(hair());
  std::string net;
  // With thermal data, its sub-total and discount rows lead and the remaining totals follow.
  // Without it, only the first totals row prints, and the net is taken from the row marked strong.
  if (thermal.is_object()) {
    blocks.push_back(columns(str(thermal, "subTotalLabel").empty() ? "Sub Total" : str(thermal, "subTotalLabel"),
                             rollMoney(str(thermal, "subTotal")), false, true));
    const json& discount = field(thermal, "discount");
    if (discount.is_object())
      blocks.push_back(columns(str(discount, "label"), rollMoney(str(discount, "value")), false, true));
    bool first = true;
    for (const json& r : totals) {
      // The first row is the sub-total already shown; the discount row has its own line.
      if (first) {
        first = false;
        continue;
      }
      // Strong and ruled rows are passed over; the net total has its own block further down.
      if (on(r, "strong") || on(r, "rule")) continue;
      std::string label = str(r, "label");
      // The discount was printed above from the thermal data. With the label "Discount" there, the
      // totals row "(-) Discount" is the same sum and would otherwise appear twice.
      if (discount.is_object() && label == "(-) " + str(discount, "label")) continue;
      // The sign moves from the label to the amount: "(-) Rebate" with "Rs 50.00" prints as
      // "Rebate" and "-50.00", while "(+) Shipping" only loses its mark.
      const bool minus = startsWith(label, "(-) ");
      if (minus || startsWith(label, "(+) ")) label = label.substr(4);
      blocks.push_back(columns(label, (minus ? "-" : "") + rollMoney(str(r, "value")), false, true));
    }
    net = str(thermal, "net");
  } else {
    if (totals.is_array() && !totals.empty())
      blocks.push_back(columns(str(totals[0], "label"), rollMoney(str(totals[0], "value")), false, true));
    for (const json& r : totals)
      if (on(r, "strong")) net = str(r, "value");
  }
  std::string netText = rollMoney(net);
  // Tested on the untouched net, because rollMoney has already removed the mark from netText. "LKR
  // 1,250.00" prints as it is, and "Rs 1,250.00" becomes "Rs. 1,250.00".
  const bool lkr = startsWith(net, "LKR ") || startsWith(net, "-LKR ");
  if (lkr) netText = net;
  else netText = "Rs. " + netText;
  blocks.push_back(rule());
  blocks.push_back({{"kind", "net"},
                    {"left", str(thermal, "netLabel").empty() ? "NET TOTAL" : str(thermal, "netLabel")},
                    {"right", netText}});
  blocks.push_back(rule());

  // 9: payments, balance, change, outstanding, stamp and words.
  for (const json& p : field(thermal, "payments")) blocks.push_back(columns(str(p, "label"), rollMoney(str(p, "value"))));
  for (const json& p : field(m, "payments"))
    if (on(p, "strong")) blocks.push_back(columns(str(p, "label"), rollMoney(str(p, "value")), true));
  for (const json& r : field(m, "received")) {
    // Of the received rows only the change is bold, recognised by the start of its label.
    const bool change = startsWith(str(r, "label"), "Change");
    blocks.push_back(columns(str(r, "label"), rollMoney(str(r, "value")), change));
  }
  const json& outstanding = field(m, "outstanding");
  if (outstanding.is_object()) {
    std::string label = str(outstanding, "label");
    // Drops a closing " :", so "Balance :" prints as "Balance". The length test comes first
    // because size() - 2 would wrap around on a shorter label and substr would throw.
    if (label.size() >= 2 && label.substr(label.size() - 2) == " :") label.resize(label.size() - 2);
    blocks.push_back(columns(label, rollMoney(str(outstanding, "value")), true));
  }
  if (on(m, "paidStamp")) blocks.push_back(text("PAID", "center", true, false, 2));
  const json& words = field(m, "amountInWords");
  if (words.is_object()) blocks.push_back(text(str(words, "label") + " " + str(words, "text"), "left", false, true));

  // 10: counts.
  if (thermal.is_object()) {
    blocks.push_back(hair());
    // dump() writes the count as JSON text, so a number prints as its bare digits.
    blocks.push_back(columns("No. of Items : " + field(thermal, "items").dump(), "No. of Pcs : " + str(thermal, "pcs"),
                             false, true));
  }

  // 11: notes and boxes, each under its bold heading.
  auto noted = [&](const std::string& heading, const std::string& value) {
    // An empty value drops its heading too, so no heading stands alone. An empty heading prints
    // just the text, as for the foot note.
    if (value.empty()) return;
    if (!heading.empty()) blocks.push_back(text(heading, "left", true));
    blocks.push_back(text(value, "left", false, true));
  };
  const json& names = field(m, "names");
  noted(str(names, "terms"), str(m, "terms"));
  noted("Note", str(m, "note"));
  noted("", str(m, "footNote"));
  noted(str(field(m, "payableTo"), "title"), str(field(m, "payableTo"), "text"));
  noted(str(names, "bank"), str(m, "bank"));
  noted(str(field(m, "otherDetails"), "title"), str(field(m, "otherDetails"), "text"));

  // 12: the signature.
  const json& signature = field(m, "signature");
  // Both the signature object and a signedName text are needed. An empty signedName still prints
  // the block, with the signature label in place of the name.
  if (signature.is_object() && field(m, "signedName").is_string()) {
    const std::string name = str(m, "signedName");
    blocks.push_back({{"kind", "signature"},
                      {"paths", field(signature, "paths")},
                      {"name", name.empty() ? str(names, "signature") : name},
                      {"label", str(names, "signature")}});
  }

  // 13: the closing lines.
  blocks.push_back(rule());
  // The model's own closing words win; the fixed sentence is used only when they are empty.
  blocks.push_back(text(str(thermal, "thanks").empty() ? "Thank You! Come Again." : str(thermal, "thanks"), "center", true));
  blocks.push_back({{"kind", "credit"}, {"before", "System by "}, {"name", "VORN POS"},
                    {"after", creditAfter()}});
  return blocks;
}

}  // namespace vorn::areas::printing
