/*
 * Turns a stored document, a payment voucher or a PC build into the one JSON model a bill is drawn
 * from. billModel chooses the path by the prefix of the id: documents are first read into a
 * BillSource by documentSource and then laid out by documentBill, while vouchers go straight to
 * paymentBill. Both layouts start with fillCommon, which writes the shop's block and an empty
 * default for the optional parts, so the later steps need only overwrite what applies. The sums
 * from fillLines feed the quantity row and the receipt roll, so the lines must be filled before
 * those. Amounts and quantities travel as integers and become text only while the model is filled.
 */
#include "areas/printing/bill_model.hpp"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>

#include "areas/documents/services.hpp"
#include "areas/payments/services.hpp"
#include "areas/printing/bill_fields.hpp"
#include "areas/printing/services.hpp"
#include "areas/printing/bill_style.hpp"
#include "areas/settings/services.hpp"
#include "data/display_format.hpp"
#include "data/domain_error.hpp"
#include "data/qty.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::printing {

using nlohmann::json;

namespace {

constexpr std::string_view kPictureAddress = "vpos-desktop:images/";

std::string money(Money value) { return data::formatMoneyText(value); }


// 2.000 prints 2 and 1.500 prints 1.5.
std::string qtyText(std::int64_t qty) {
  std::string text = data::formatQty(qty);
  // Zeros are stripped only after a decimal point; without this test a whole number such as 100
  // would shrink to 1.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    // When the decimals were all zeros the point is left at the end and goes too: 2.000 becomes
    // "2." and then "2".
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

// Basis points ÷ 100 with two decimals: 1250 prints 12.50%.
std::string percentText(std::int64_t bp) {
  // The sign is taken off first because integer division loses it for small values: -50 / 100 is
  // 0, yet -50 must print -0.50%.
  std::string sign = bp < 0 ? "-" : "";
  const std::int64_t v = bp < 0 ? -bp : bp;
  std::string cents = std::to_string(v % 100);
  // The remainder is padded to two digits, so 1205 prints 12.05% and not 12.5%.
  if (cents.size() < 2) cents = "0" + cents;
  return sign + std::to_string(v / 100) + "." + cents + "%";
}

// Some columns hold JSON as text while others arrive already decoded; both forms are accepted
// here. Text that does not parse gives null instead of throwing, so a caller that then tests for
// an array or object simply finds none.
json parsedJson(const json& value) {
  if (!value.is_string()) return value;
  json parsed = json::parse(value.get<std::string>(), nullptr, false);
  return parsed.is_discarded() ? json() : parsed;
}

// Strings come back bare, without JSON quotes, and numbers and booleans in their JSON spelling.
// Null, arrays and objects give an empty text, which callers treat the same as a missing value.
std::string textOf(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number() || value.is_boolean()) return value.dump();
  return "";
}

std::string trimmed(std::string_view text) { return std::string(data::trimSpace(text)); }

// [{label, value}] from a stored list of pairs or an object; anything else is none.
std::vector<std::pair<std::string, std::string>> customPairs(const json& stored) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const json value = parsedJson(stored);
  if (value.is_array()) {
    // A listed pair needs both a label and a value after trimming; entries that are not objects or
    // lack either one are skipped, and the stored order is kept.
    for (const json& field : value) {
      if (!field.is_object()) continue;
      std::string label = trimmed(textOf(field.value("label", json())));
      std::string text = trimmed(textOf(field.value("value", json())));
      if (!label.empty() && !text.empty()) pairs.emplace_back(label, text);
    }
  } else if (value.is_object()) {
    // For an object the keys are the labels. They come in the key order of nlohmann::json, which
    // is sorted and not the order in which they were written.
    for (const auto& [label, field] : value.items()) {
      std::string text = trimmed(textOf(field));
      if (!text.empty()) pairs.emplace_back(label, text);
    }
  }
  return pairs;
}

// Each line is trimmed and blank ones are dropped, so "a\n\n b " gives "a" and "b", and an empty
// text gives an empty list.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The bound includes text.size() so that the last line, which has no newline after it, is still
  // taken. After it, start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = trimmed(std::string_view(text).substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A missing text and one of blanks alone both become null, so whoever reads the model has a single
// "nothing here" case to test.
json optionalText(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  std::string value = trimmed(*text);
  return value.empty() ? json() : json(value);
}

// The prefix is added only when the name does not carry it yet, so an address that was already
// completed passes through unchanged.
std::string pictureAddress(const std::string& name) {
  return name.rfind(kPictureAddress, 0) == 0 ? name : std::string(kPictureAddress) + name;
}

// Takes milliseconds since the epoch and prints hours and minutes on the 24-hour clock, in the
// time zone of the running process.
std::string timeOfDay(std::int64_t ms) {
  const time_t seconds = static_cast<time_t>(ms / 1000);
  tm local{};
  localtime_r(&seconds, &local);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

// Accepts only the command letters, digits, signs, separators and spaces that SVG path data is
// made of. Quotes and angle brackets are outside the set, so a stored path holding them is refused
// whole. An empty path is refused as well, since all_of would answer true for it.
bool isSvgPath(const std::string& path) {
  if (path.empty()) return false;
  static const std::string allowed = "MmLlHhVvCcSsQqTtAaZzEe0123456789.,+- ";
  return std::all_of(path.begin(), path.end(), [](char c) { return allowed.find(c) != std::string::npos; });
}

// Decides whether the other party is called a supplier or a customer on the bill, and whether the
// walk-in name may be used.
bool isPurchaseSide(const std::string& type) {
  return type == "purchase" || type == "purchase_order" || type == "purchase_return";
}

// The keys are document types and double as keys into the shop's field labels, so a shop can
// rename each title. The values are the fallbacks when it has not.
const std::map<std::string, std::string>& typeTitles() {
  static const std::map<std::string, std::string> titles = {
      {"invoice", "Invoice"},       {"sales_return", "Sales Return"},   {"credit_note", "Credit Note"},
      {"estimate", "Estimate"},     {"sale_order", "Sale Order"},       {"purchase", "Purchase"},
      {"purchase_return", "Purchase Return"}, {"purchase_order", "Purchase Order"},
      {"delivery_note", "Delivery Note"}};
  return titles;
}

// What every bill reads of the shop: settings, field labels, the organization row.
struct Shop {
  json settings;
  json labels;
  json org;

  static Shop read(data::OperationContext& ctx) {
    Shop shop;
    shop.settings = settings::readSettings(ctx.db(), ctx.orgId());
    shop.labels = settings::readFieldLabels(textOf(shop.settings.value("fieldLabels", json())));
    shop.org = settings::organizationView(ctx.db(), ctx.orgId());
    return shop;
  }
  // The shop's own text for a label, else the catalogue's.
  std::string label(const std::string& key, const std::string& fallback) const {
    // A label stored as an empty string counts as not set, so clearing a label brings the fallback
    // back instead of printing a blank.
    auto it = labels.find(key);
    return it != labels.end() && it->is_string() && !it->get<std::string>().empty() ? it->get<std::string>()
                                                                                     : fallback;
  }
  // Tells a shop's own wording apart from a default, which label() cannot do. Callers use it where
  // having an own label changes the layout or where a key is to be left out without one.
  std::optional<std::string> ownLabel(const std::string& key) const {
    auto it = labels.find(key);
    if (it != labels.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
    return std::nullopt;
  }
  // Only a stored JSON true counts; a missing key, a number or the text "true" reads as off.
  bool flag(const std::string& key) const {
    auto it = settings.find(key);
    return it != settings.end() && it->is_boolean() && it->get<bool>();
  }
  std::string text(const std::string& key) const { return textOf(settings.value(key, json())); }
  std::string orgText(const std::string& key) const { return trimmed(textOf(org.value(key, json()))); }
};

// The parts every bill shares: the shop block, the look and the closing words.
void fillCommon(json& model, const Shop& shop, const std::vector<std::string>& hidden) {
  std::vector<std::string> lines;
  // The lines print in the order of these keys, and empty ones are left out so the block has no
  // gaps.
  for (const char* key : {"personName", "address", "phone", "email", "website"}) {
    std::string value = shop.orgText(key);
    if (!value.empty()) lines.push_back(value);
  }
  std::string taxId = shop.orgText("taxId");
  if (!taxId.empty()) lines.push_back("Tax ID : " + taxId);
  model["business"] = {{"name", shop.orgText("name")}, {"lines", lines}};
  // The hidden list names what the shop has switched off, so a part is shown unless its name is
  // found there. An empty list shows everything.
  auto shown = [&](const char* entry) { return std::find(hidden.begin(), hidden.end(), entry) == hidden.end(); };
  model["showHeader"] = shown("header");
  model["columns"] = {{"sr", shown("sr")}, {"unit", shown("unit")}, {"qty", shown("qty")}, {"rate", shown("rate")}};
  model["template"] = templateIdOf(textOf(shop.org.value("billTemplate", json())));
  model["options"] = shop.org.value("billOptions", json::object());
  std::string logo = shop.orgText("logoPath");
  model["logo"] = logo.empty() ? json() : json(pictureAddress(logo));
  // The colour is settled here once from the black-and-white switch, the theme and the accent, so
  // the rest of the model needs no colour logic.
  model["accent"] = billAccent(shop.org.value("billBlackWhite", false) == true,
                               textOf(shop.org.value("invoiceTheme", json())), textOf(shop.org.value("accent", json())));
  model["names"] = {{"terms", shop.label("terms", "Please Note")},
                    {"bank", shop.label("bank", "Banking Details")},
                    {"signature", shop.label("signature", "Signature")}};
  model["heads"] = {{"sr", "#"},
                    {"item", shop.label("item", "Product")},
                    {"qty", shop.label("qty", "Qty")},
                    {"rate", shop.label("rate", "Rate")},
                    {"amount", shop.label("amount", "Amount")},
                    {"due", shop.label("dueOn", "Due Date :")}};
  model["thankYou"] = shop.label("thankYou", "Thank you for your business.");
  // From here on the optional parts get their empty values. Later steps often write a key only
  // when it applies, such as shipTo, outstanding or bank, so the keys must exist beforehand and
  // fillCommon must run before them; run later, it would wipe what they wrote.
  model["extra"] = json::array();
  model["shipTo"] = nullptr;
  model["totalRow"] = nullptr;
  model["outstanding"] = nullptr;
  model["amountInWords"] = nullptr;
  model["received"] = json::array();
  model["payments"] = json::array();
  model["customFields"] = json::array();
  model["note"] = model["terms"] = model["headNote"] = model["footNote"] = nullptr;
  model["bank"] = model["payableTo"] = model["otherDetails"] = nullptr;
  model["signature"] = model["signedName"] = model["image"] = nullptr;
  model["cancelled"] = false;
  model["paidStamp"] = false;
  model["thermal"] = nullptr;
}

// Reads the names of the bill parts the shop has switched off. The list may be stored as an array
// or as its JSON text; anything else hides nothing, and entries that are not strings are ignored.
std::vector<std::string> hiddenList(const Shop& shop) {
  std::vector<std::string> hidden;
  const json list = parsedJson(shop.org.value("billHidden", json()));
  if (list.is_array())
    for (const json& entry : list)
      if (entry.is_string()) hidden.push_back(entry.get<std::string>());
  return hidden;
}

bool isHiddenIn(const std::vector<std::string>& hidden, const char* entry) {
  return std::find(hidden.begin(), hidden.end(), entry) != hidden.end();
}

// One row of the totals or payments table. The three flags are only hints for the look and do not
// affect the sums: strong for emphasis, rule for a line and tint for a shaded row.
json row(const std::string& label, const std::string& value, bool strong = false, bool rule = false,
         bool tint = false) {
  return {{"label", label}, {"value", value}, {"strong", strong}, {"rule", rule}, {"tint", tint}};
}

// A party that is not found gives an empty object rather than an error. The callers read it with
// defaults, so the bill still builds with a blank name and no address lines.
json partyOf(data::OperationContext& ctx, const std::string& partyId) {
  auto party = ctx.db().get("SELECT name, address, email, phone, tax_id, shipping_address FROM party WHERE id = ?1",
                            partyId);
  if (!party) return json::object();
  return {{"name", party->get<std::string>(0)},
          {"address", party->get<std::optional<std::string>>(1).value_or("")},
          {"email", party->get<std::optional<std::string>>(2).value_or("")},
          {"phone", party->get<std::optional<std::string>>(3).value_or("")},
          {"taxId", party->get<std::optional<std::string>>(4).value_or("")},
          {"shipping", party->get<std::optional<std::string>>(5).value_or("")}};
}

// Keeps a fixed order of address, email, phone and tax number. The address goes in as one entry
// even if it holds line breaks, unlike the ship-to text, which is split.
std::vector<std::string> partyLines(const json& party) {
  std::vector<std::string> lines;
  for (const char* key : {"address", "email", "phone"}) {
    std::string value = trimmed(textOf(party.value(key, json())));
    if (!value.empty()) lines.push_back(value);
  }
  std::string taxId = trimmed(textOf(party.value("taxId", json())));
  if (!taxId.empty()) lines.push_back("Tax ID : " + taxId);
  return lines;
}

// The parts of a tax that decide how its row and column are worded; the amounts come from the
// document's own lines.
struct TaxInfo {
  std::string name;
  bool inclusive = false;
  bool withholding = false;
};

// Loads the shop's taxes once, keyed by id, so the column and totals steps can look up each line
// tax without a query of their own. A line may still name an id that is not in the map, so lookups
// must handle a miss.
std::map<std::string, TaxInfo> shopTaxes(data::OperationContext& ctx) {
  std::map<std::string, TaxInfo> taxes;
  for (const auto& tax : ctx.db().all("SELECT id, name, inclusive, withholding FROM tax WHERE org_id = ?1", ctx.orgId()))
    taxes[tax.get<std::string>(0)] = {tax.get<std::string>(1), tax.get<bool>(2), tax.get<bool>(3)};
  return taxes;
}

// What a party still owes on its other issued documents of the same type.
Money previousOwed(data::OperationContext& ctx, const BillSource& s, bool asOnDate) {
  Money owed = 0;
  // Each row is what is left on one document: its total less payments and credit that were not
  // reversed. With asOnDate set, ?4 is 1, and documents issued and payments made after this bill's
  // date are left out; with 0 both date tests are always true. The bill itself is excluded by ?6,
  // because its own amount is added by the caller.
  for (const auto& doc : ctx.db().all(
           "SELECT d.total - coalesce((SELECT sum(amount) FROM payment p WHERE p.document_id = d.id "
           "  AND p.reversed_at IS NULL AND (?4 = 0 OR p.paid_on <= ?5)), 0) "
           "- coalesce((SELECT sum(amount) FROM credit_allocation c WHERE c.invoice_id = d.id "
           "  AND c.reversed_at IS NULL), 0) "
           "FROM document d WHERE d.org_id = ?1 AND d.party_id = ?2 AND d.type = ?3 AND d.status = 'issued' "
           "AND d.deleted_at IS NULL AND d.id <> ?6 AND (?4 = 0 OR d.issue_date <= ?5)",
           ctx.orgId(), s.partyId, s.type, asOnDate ? 1 : 0, s.issueDate, s.id)) {
    const Money left = doc.get<std::int64_t>(0);
    // An overpaid document adds nothing instead of lowering the sum: with 500 left on one and -200
    // on another, the answer is 500.
    if (left > 0) owed += left;
  }
  return owed;
}

// The same integer has two meanings: for "percent" it is basis points, so 1250 gives 12.50%, and
// for other kinds it is an amount of money. No kind or a zero value gives an empty text, which
// callers take as no discount to show.
std::string discountTextOf(const std::optional<std::string>& kind, std::int64_t value) {
  if (!kind || value == 0) return "";
  return *kind == "percent" ? percentText(value) : money(value);
}

}  // namespace

// --- Amount in words -------------------------------------------------------------------------

namespace {

const char* const kOnes[] = {"Zero",    "One",     "Two",       "Three",    "Four",     "Five",    "Six",
                             "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
                             "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};
// The first two entries are placeholders, since belowHundred answers numbers under 20 from kOnes;
// they keep the index equal to the tens digit.
const char* const kTens[] = {"", "", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

std::string belowHundred(std::int64_t n) {
  if (n < 20) return kOnes[n];
  std::string words = kTens[n / 10];
  if (n % 10) words += std::string(" ") + kOnes[n % 10];
  return words;
}

// Zero gives an empty text here, not "Zero", so 500 reads "Five Hundred" without a tail. The
// argument must stay below 1000, because n / 100 indexes kOnes.
std::string belowThousand(std::int64_t n) {
  std::string words;
  if (n >= 100) words = std::string(kOnes[n / 100]) + " Hundred";
  if (n % 100) words += (words.empty() ? "" : " ") + belowHundred(n % 100);
  return words;
}

// Works from the largest scale down, spelling the count of each scale by calling itself and
// carrying on with the remainder. 1,234,567 gives "One Million", then "Two Hundred Thirty Four
// Thousand", then "Five Hundred Sixty Seven". The self-call also covers counts above 999 in front
// of "Billion".
std::string millionsWords(std::int64_t n) {
  if (n == 0) return kOnes[0];
  static const std::pair<std::int64_t, const char*> scales[] = {
      {1'000'000'000, "Billion"}, {1'000'000, "Million"}, {1'000, "Thousand"}};
  std::string words;
  for (const auto& [size, name] : scales) {
    if (n >= size) {
      words += (words.empty() ? "" : " ") + millionsWords(n / size) + " " + name;
      n %= size;
    }
  }
  if (n) words += (words.empty() ? "" : " ") + belowThousand(n);
  return words;
}

// The same descent with South Asian groups, where Hundred is a scale of its own: 1,234,567 gives
// "Twelve Lakhs Thirty Four Thousand Five Hundred Sixty Seven". Counts under 100 end the
// recursion, while larger ones, such as 1,000 Crore, are spelled by another round.
std::string lakhsWords(std::int64_t n) {
  if (n < 100) return n == 0 ? kOnes[0] : belowHundred(n);
  static const std::pair<std::int64_t, const char*> scales[] = {
      {10'000'000, "Crore"}, {100'000, "Lakhs"}, {1'000, "Thousand"}, {100, "Hundred"}};
  std::string words;
  for (const auto& [size, name] : scales) {
    if (n >= size) {
      words += (words.empty() ? "" : " ") + lakhsWords(n / size) + " " + name;
      n %= size;
    }
  }
  if (n) words += (words.empty() ? "" : " ") + belowHundred(n);
  return words;
}

// Drops leading and trailing spaces and folds runs into one. amountInWords joins its parts with
// fixed spaces, so an empty unit word would otherwise leave a double space.
std::string singleSpaced(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

// Spells an amount given in hundredths, ignoring its sign. With no units and a format other than
// "lakhs", 12345 becomes "One Hundred Twenty Three Dollar Forty Five Cent Only". In the "lakhs"
// format missing units stay unnamed, giving "One Hundred Twenty Three Forty Five Only".
std::string amountInWords(Money minor, const std::string& format, const std::string& major,
                          const std::string& minorUnit) {
  const bool lakhs = format == "lakhs";
  const std::int64_t value = minor < 0 ? -minor : minor;
  const std::int64_t whole = value / 100, cents = value % 100;
  auto words = [&](std::int64_t n) { return lakhs ? lakhsWords(n) : millionsWords(n); };
  // "Cent" is filled in only when both units are blank. If the shop named a major unit but no
  // minor one, the cents are spelled without a word, so a foreign "Cent" is not put beside the
  // shop's own currency.
  const bool noUnits = trimmed(major).empty() && trimmed(minorUnit).empty();
  std::string majorWord = trimmed(major).empty() && !lakhs ? "Dollar" : trimmed(major);
  std::string text = words(whole) + " " + majorWord;
  // Whole amounts end after the major unit; there is no "Zero Cent".
  if (cents > 0) {
    std::string minorWord = trimmed(minorUnit).empty() && !lakhs && noUnits ? "Cent" : trimmed(minorUnit);
    text += " " + words(cents) + " " + minorWord;
  }
  return singleSpaced(text + " Only");
}

// --- Reading a stored document ---------------------------------------------------------------

BillSource documentSource(data::OperationContext& ctx, const std::string& id) {
  const json doc = documents::readDocument(ctx, id);
  BillSource s;
  auto text = [&](const char* key) { return textOf(doc.value(key, json())); };
  auto optional = [&](const char* key) -> std::optional<std::string> {
    const json value = doc.value(key, json());
    return value.is_string() ? std::optional<std::string>(value.get<std::string>()) : std::nullopt;
  };
  // Only JSON integers are read; anything else, including a boolean, counts as 0. The yes/no
  // fields below are therefore expected as 0 or 1.
  auto number = [&](const json& record, const char* key) -> std::int64_t {
    const json value = record.value(key, json());
    return value.is_number_integer() ? value.get<std::int64_t>() : 0;
  };
  s.id = id;
  s.type = text("type");
  s.status = text("status");
  s.number = text("number");
  s.issueDate = text("issueDate");
  s.dueDate = optional("dueDate");
  s.partyId = text("partyId");
  s.createdAt = number(doc, "createdAt");
  s.subtotal = number(doc, "subtotal");
  s.discountTotal = number(doc, "discountTotal");
  s.shipping = number(doc, "shipping");
  s.adjustment = number(doc, "adjustment");
  s.total = number(doc, "total");
  s.itemLevel = text("discountLevel") == "item";
  s.discountKind = optional("discountKind");
  s.discountValue = number(doc, "discountValue");
  s.note = optional("note");
  s.terms = optional("terms");
  s.headNote = optional("headNote");
  s.footNote = optional("footNote");
  s.shipTo = optional("shipTo");
  s.hideShipTo = number(doc, "hideShipTo") != 0;
  s.customValues = doc.value("customValues", json());
  s.signature = doc.value("signature", json());
  s.images = doc.value("images", json());
  s.imageShowOnPdf = number(doc, "imageShowOnPdf") != 0;
  s.imageSize = text("imageSize");
  s.imageDescription = optional("imageDescription");

  const json settings = settings::readSettings(ctx.db(), ctx.orgId());
  // Batches need the setting to be switched on and are left off estimates and sale orders.
  // Warranties are the other way round: they show unless the setting switches them off.
  const bool batches = settings.value("batchOnBill", false) == true && s.type != "estimate" && s.type != "sale_order";
  const bool warranties = settings.value("warrantyOnBill", true) == true;
  // The notes of every line, each read once for the whole document.
  auto note = [](const std::string& no, const std::optional<std::string>& expiry) {
    return "Batch " + no + (expiry && !expiry->empty() ? ", Exp " + dateText(*expiry) : "");
  };
  std::map<std::string, std::vector<std::string>> serialsOf, batchesOf;
  std::map<std::string, std::string> coverOf, productWarranty;
  // Prints a period and drops the plural s for one: 1 with "years" gives "1 year", 2 gives "2
  // years".
  auto length = [](std::int64_t value, std::string unit) {
    if (value == 1 && !unit.empty() && unit.back() == 's') unit.pop_back();
    return std::to_string(value) + " " + unit;
  };
  // Serials are looked up for invoices only. The rows of all lines come in one query and are
  // sorted into lists by line id, in the order of the serial key.
  if (s.type == "invoice")
    for (const auto& row : ctx.db().all(
             "SELECT ls.line_id, ps.serial FROM document_line l JOIN document_line_serial ls ON ls.line_id = l.id "
             "JOIN product_serial ps ON ps.id = ls.serial_id WHERE l.document_id = ?1 ORDER BY ps.serial_key",
             id))
      serialsOf[row.get<std::string>(0)].push_back(row.get<std::string>(1));
  if (batches)
    for (const auto& row : ctx.db().all(
             "SELECT lb.line_id, b.batch_no, b.expiry_on FROM document_line l JOIN document_line_batch lb "
             "ON lb.line_id = l.id JOIN product_batch b ON b.id = lb.batch_id WHERE l.document_id = ?1 "
             "ORDER BY b.batch_key",
             id))
      batchesOf[row.get<std::string>(0)].push_back(
          note(row.get<std::string>(1), row.get<std::optional<std::string>>(2)));
  if (warranties) {
    // Rows run from newest to oldest and each assignment replaces the one before, so a line with
    // several covers ends up with the earliest one that is not void. Changing the sort order would
    // change which warranty is printed.
    for (const auto& row : ctx.db().all(
             "SELECT document_line_id, period_value, period_unit FROM warranty_cover WHERE document_id = ?1 "
             "AND document_line_id IS NOT NULL AND status <> 'void' ORDER BY created_at DESC",
             id))
      coverOf[row.get<std::string>(0)] = length(row.get<std::int64_t>(1), row.get<std::string>(2));
    // The product's own warranty period is the fallback for lines that have no cover of their own;
    // products without a period are left out of the map.
    for (const auto& row : ctx.db().all(
             "SELECT DISTINCT p.id, p.warranty_value, p.warranty_unit FROM document_line l JOIN product p "
             "ON p.id = l.product_id WHERE l.document_id = ?1 AND p.warranty_value > 0",
             id))
      productWarranty[row.get<std::string>(0)] = length(row.get<std::int64_t>(1), row.get<std::string>(2));
  }
  for (const json& line : doc.value("lines", json::array())) {
    SourceLine l;
    const std::string lineId = textOf(line.value("id", json()));
    l.description = textOf(line.value("description", json()));
    if (line.value("unit", json()).is_string()) l.unit = line["unit"].get<std::string>();
    l.qty = number(line, "qty");
    l.rate = number(line, "rate");
    if (line.value("discountKind", json()).is_string()) l.discountKind = line["discountKind"].get<std::string>();
    l.discountValue = number(line, "discountValue");
    l.amount = number(line, "amount");
    l.discount = number(line, "discount");
    l.tax = number(line, "tax");
    l.net = number(line, "net");
    // A tax without an integer rate keeps an empty rate rather than 0, so the totals can tell an
    // unknown rate from a real 0% one.
    for (const json& tax : line.value("taxes", json::array()))
      l.taxes.push_back({textOf(tax.value("taxId", json())), number(tax, "amount"),
                         tax.value("rateBp", json()).is_number_integer()
                             ? std::optional<std::int64_t>(tax["rateBp"].get<std::int64_t>())
                             : std::nullopt});
    if (line.value("productId", json()).is_string()) l.productId = line["productId"].get<std::string>();
    l.customValues = line.value("customValues", json());
    l.service = number(line, "service") != 0;
    if (auto found = serialsOf.find(lineId); found != serialsOf.end()) l.serials = found->second;
    if (batches) {
      if (auto found = batchesOf.find(lineId); found != batchesOf.end()) l.batches = found->second;
      // When no batch rows are linked to the line, the batch number and expiry kept on the line
      // itself are used instead.
      if (l.batches.empty() && line.value("batchNo", json()).is_string())
        l.batches.push_back(note(line["batchNo"].get<std::string>(),
                                 line.value("batchExpiryOn", json()).is_string()
                                     ? std::optional<std::string>(line["batchExpiryOn"].get<std::string>())
                                     : std::nullopt));
    }
    // Services carry no warranty. For goods the line's own cover comes first and the product's
    // period second.
    if (warranties && !l.service) {
      if (auto found = coverOf.find(lineId); found != coverOf.end()) l.warranty = found->second;
      else if (l.productId)
        if (auto product = productWarranty.find(*l.productId); product != productWarranty.end())
          l.warranty = product->second;
    }
    s.lines.push_back(std::move(l));
  }

  // These are the same three types that isPayable names; the two must stay in step, or
  // fillPayments would work with payments that were never loaded. Reversed payments are left out,
  // and the order by date, creation and id keeps the printed rows the same each time.
  if (s.type == "invoice" || s.type == "purchase" || s.type == "purchase_return") {
    for (const auto& p : ctx.db().all(
             "SELECT p.amount, p.kind, p.paid_on, p.tendered, m.name FROM payment p "
             "LEFT JOIN payment_method m ON m.id = p.method_id "
             "WHERE p.document_id = ?1 AND p.reversed_at IS NULL AND p.kind IN ('receipt', 'writeoff') "
             "ORDER BY p.paid_on, p.created_at, p.id",
             id))
      s.payments.push_back({p.get<std::int64_t>(0), p.get<std::string>(1), p.get<std::string>(2),
                            p.get<std::optional<std::int64_t>>(3), p.get<std::optional<std::string>>(4)});
    // The paid figure comes from the payments area and not from adding up the rows above, because
    // it can also hold credit. fillPayments works out that credit from the difference.
    if (s.status == "issued" || s.status == "void") s.paid = payments::documentBalance(ctx, id).paid;
  }
  return s;
}

// --- A document's bill -----------------------------------------------------------------------

namespace {

bool isPayable(const std::string& type) { return type == "invoice" || type == "purchase" || type == "purchase_return"; }

// The title, number, dates, the party and where the goods go.
void fillHeading(json& model, data::OperationContext& ctx, const Shop& shop, const BillSource& s) {
  const bool purchaseSide = isPurchaseSide(s.type);
  const json party = partyOf(ctx, s.partyId);
  const auto& titles = typeTitles();
  auto titleIt = titles.find(s.type);

  // The type is the label key, so a shop's own title wins over the catalogue. A type that is not
  // in the catalogue falls back to "Invoice".
  model["title"] = shop.label(s.type, titleIt != titles.end() ? titleIt->second : "Invoice");
  model["number"] = s.number;
  model["date"] = dateText(s.issueDate);
  model["dueDate"] = s.dueDate && !s.dueDate->empty() ? json(dateText(*s.dueDate)) : json();
  model["partyLabel"] = purchaseSide ? shop.label(s.type == "purchase_order" ? "orderTo" : "supplier", "Supplier")
                                     : shop.label("billTo", "Bill To");
  std::string partyName = textOf(party.value("name", json()));
  // On the sales side a blank name and the stored "Walk-In-Customer" both print as "Walk-in
  // Customer". A supplier's name is left as it is, even when blank.
  if (!purchaseSide && (trimmed(partyName).empty() || partyName == "Walk-In-Customer")) partyName = "Walk-in Customer";
  model["client"] = {{"name", partyName}, {"lines", partyLines(party)}};
  // Either switch, the shop's or the document's, hides the block. Otherwise the document's own
  // address is used, then the party's shipping address, and with neither shipTo stays null.
  if (!shop.flag("hideShipTo") && !s.hideShipTo) {
    std::string text = s.shipTo && !trimmed(*s.shipTo).empty() ? *s.shipTo : textOf(party.value("shipping", json()));
    std::vector<std::string> lines = splitLines(text);
    if (!lines.empty()) model["shipTo"] = {{"label", shop.label("shipTo", "Ship To")}, {"lines", lines}};
  }
}

// The extra columns of the lines: tax, and tax-inclusive amount, when a line has one and the
// shop does not hide it.
struct TaxColumns {
  bool tax = false;
  bool incTax = false;
};
// Works out which tax columns the table needs and adds their heads in the order Tax, Inc. Tax.
// fillLines must add its cells by the same flags and in the same order, so the result is handed on
// instead of being worked out twice.
TaxColumns fillTaxColumns(json& model, const std::map<std::string, TaxInfo>& taxes, const BillSource& s,
                          const std::vector<std::string>& hidden) {
  bool anyTax = false, anyInclusive = false;
  for (const SourceLine& line : s.lines) {
    if (!line.taxes.empty()) anyTax = true;
    for (const SourceTax& tax : line.taxes) {
      auto it = taxes.find(tax.taxId);
      // Only a tax the shop still lists as inclusive calls for the second column; an id missing
      // from the map does not.
      if (it != taxes.end() && it->second.inclusive) anyInclusive = true;
    }
  }
  const TaxColumns columns{anyTax && !isHiddenIn(hidden, "tax"), anyInclusive && !isHiddenIn(hidden, "incTax")};
  if (columns.tax) model["extra"].push_back("Tax");
  if (columns.incTax) model["extra"].push_back("Inc. Tax");
  return columns;
}

// The lines' order, grouped by category when the shop asks (never in the editor's preview),
// else as written; a heading on the first line of each category.
struct LineOrder {
  std::vector<std::size_t> order;
  std::vector<std::string> headings;
};
LineOrder lineOrder(data::OperationContext& ctx, const Shop& shop, const BillSource& s) {
  // Both lists are indexed differently: order holds source indexes in print order, while headings
  // is addressed by the source index of the line. Without grouping the order is 0, 1, 2 and so on,
  // and the headings stay empty.
  LineOrder out{std::vector<std::size_t>(s.lines.size()), std::vector<std::string>(s.lines.size())};
  std::vector<std::size_t>& order = out.order;
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (!shop.flag("groupByCategory") || s.fromEditor) return out;
  // Lines without a product or without a category fall under "Others". A category that itself has
  // this name joins the same group.
  std::vector<std::string> category(s.lines.size(), "Others");
  bool anyCategory = false;
  for (std::size_t i = 0; i < s.lines.size(); ++i) {
    if (!s.lines[i].productId) continue;
    auto name = ctx.db().get(
        "SELECT c.name FROM product p JOIN product_category c ON c.id = p.category_id WHERE p.id = ?1",
        *s.lines[i].productId);
    if (name) {
      category[i] = name->get<std::string>(0);
      anyCategory = true;
    }
  }
  if (anyCategory) {
    // Categories sort by name with "Others" last. The sort is stable, so lines of one category
    // keep the order in which they were written.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const bool otherA = category[a] == "Others", otherB = category[b] == "Others";
      if (otherA != otherB) return otherB;
      return category[a] < category[b];
    });
    std::string last;
    // A heading goes on a line only when its category differs from that of the line printed
    // before, which is why this walks the sorted order.
    for (std::size_t i : order) {
      if (category[i] != last) out.headings[i] = category[i];
      last = category[i];
    }
  }
  return out;
}

// A line's description: its own lines, then its custom values, serials, batches and
// warranty, each on a line of its own.
std::vector<std::string> descriptionOf(const SourceLine& l) {
  std::vector<std::string> own = splitLines(l.description);
  // The list always holds at least one entry, if only an empty one. fillLines relies on this when
  // it takes everything after the first entry as details.
  std::vector<std::string> description = own.empty() ? std::vector<std::string>{""} : own;
  std::vector<std::string> values;
  for (const auto& [label, value] : customPairs(l.customValues)) values.push_back(label + ": " + value);
  // Custom values share one line, joined as "Colour: Red / Size: M", so many small fields do not
  // stretch the bill.
  if (!values.empty()) {
    std::string joined;
    for (const std::string& v : values) joined += (joined.empty() ? "" : " / ") + v;
    description.push_back(joined);
  }
  if (!l.serials.empty()) {
    std::string joined;
    for (const std::string& v : l.serials) joined += (joined.empty() ? "" : ", ") + v;
    description.push_back("S/N: " + joined);
  }
  if (!l.batches.empty()) {
    std::string joined;
    for (const std::string& v : l.batches) joined += (joined.empty() ? "" : "; ") + v;
    description.push_back(joined);
  }
  if (l.warranty && !l.service) description.push_back("Warranty: " + *l.warranty);
  return description;
}

// The bill's lines in their order; answers the quantity and the amount they sum to.
struct LineSums {
  std::int64_t pcs = 0;
  Money amount = 0;
};
LineSums fillLines(json& model, const BillSource& s, const LineOrder& order, TaxColumns columns) {
  json lines = json::array();
  std::int64_t serial = 0;
  LineSums sums;
  for (std::size_t i : order.order) {
    const SourceLine& l = s.lines[i];
    const std::vector<std::string> description = descriptionOf(l);
    // The first entry is the name of the item and the rest are details; skipping one entry is
    // valid because descriptionOf never answers an empty list.
    const std::vector<std::string> details(description.begin() + 1, description.end());
    std::string joinedDescription;
    for (const std::string& d : description) joinedDescription += (joinedDescription.empty() ? "" : "\n") + d;

    const bool itemDiscount = s.itemLevel && l.discount != 0;
    const std::string discountText = s.itemLevel ? discountTextOf(l.discountKind, l.discountValue) : "";
    // With item-level discounts the line shows its amount after its own discount: 10000 with 1000
    // off shows 9000. With a discount on the whole bill the line keeps the full amount, and the
    // reduction appears once in the totals.
    const Money amount = s.itemLevel ? l.amount - l.discount : l.amount;
    std::string rate = money(l.rate);
    if (itemDiscount && !discountText.empty()) rate += " (- " + discountText + ")";
    json extra = json::array();
    // Each column that is on gets a cell even for an untaxed line, left blank, so the cells stay
    // lined up with the heads set by fillTaxColumns.
    if (columns.tax) extra.push_back(l.taxes.empty() ? "" : money(l.tax));
    if (columns.incTax) extra.push_back(l.taxes.empty() ? "" : money(l.net));
    // The quantity goes in twice, as the raw integer and as printable text. Likewise the rate may
    // carry the discount in brackets while unitRate and discountText keep the two apart, so a
    // layout can pick either form.
    json line = {{"sr", std::to_string(++serial)},
                 {"extra", extra},
                 {"description", joinedDescription},
                 {"qty", l.qty},
                 {"qtyText", qtyText(l.qty)},
                 {"unit", l.unit ? *l.unit : ""},
                 {"rate", rate},
                 {"amount", money(amount)},
                 {"net", money(l.net)},
                 {"unitRate", money(l.rate)},
                 {"discountText", itemDiscount ? discountText : ""},
                 {"warrantyShort", l.warranty && !l.service ? *l.warranty : ""},
                 {"details", details}};
    // The heading is looked up by the source index i, not by the printed number.
    if (!order.headings[i].empty()) line["heading"] = order.headings[i];
    if (l.service) line["tag"] = "Service";
    lines.push_back(std::move(line));
    sums.pcs += l.qty;
    sums.amount += amount;
  }
  model["lines"] = lines;
  return sums;
}

// The subtotal the bill shows: after the lines' own discounts when they carry them.
Money shownSubtotal(const BillSource& s) { return s.itemLevel ? s.subtotal - s.discountTotal : s.subtotal; }

// The totals rows: subtotal, the bill's discount, each tax, shipping and adjustment, the
// total. Answers the roll's discount row (null without one).
json fillTotals(json& model, const Shop& shop, const std::map<std::string, TaxInfo>& taxes, const BillSource& s) {
  json totals = json::array();
  totals.push_back(row(shop.label("subtotal", "Base Amount"), money(shownSubtotal(s))));
  json thermalDiscount = nullptr;
  // Item-level discounts are already taken off in shownSubtotal and in the lines, so a row here
  // would show them twice.
  if (s.discountTotal != 0 && !s.itemLevel) {
    std::string label = shop.label("discount", "Discount");
    if (s.discountKind == std::optional<std::string>("percent") && s.discountValue != 0)
      label += " (" + percentText(s.discountValue) + ")";
    totals.push_back(row("(-) " + label, money(s.discountTotal)));
    thermalDiscount = {{"label", label}, {"value", "-" + money(s.discountTotal)}};
  }
  struct TaxSum {
    std::string id;
    Money amount = 0;
    std::set<std::optional<std::int64_t>> rates = {};
  };
  std::vector<TaxSum> taxSums;
  // Adds each tax up across the lines, in the order in which the taxes first appear. The set
  // collects the different rates seen, with an unknown rate counting as one of them.
  for (const SourceLine& l : s.lines)
    for (const SourceTax& tax : l.taxes) {
      auto it = std::find_if(taxSums.begin(), taxSums.end(), [&](const TaxSum& t) { return t.id == tax.taxId; });
      if (it == taxSums.end()) it = taxSums.insert(taxSums.end(), TaxSum{tax.taxId});
      it->amount += tax.amount;
      it->rates.insert(tax.rateBp);
    }
  for (const TaxSum& t : taxSums) {
    auto info = taxes.find(t.id);
    std::string label = info != taxes.end() ? info->second.name : "Tax";
    // A percentage is printed only when each line with this tax had the same known rate: 1800
    // alone adds ": 18.00%", while 1800 and 500 together, or 1800 and an unknown rate, add
    // nothing.
    if (t.rates.size() == 1 && *t.rates.begin()) label += ": " + percentText(**t.rates.begin());
    // Withholding is tested first, so a tax marked both ways prints as a deduction. Inclusive
    // taxes get neither plus nor minus, as they are already within the prices.
    if (info != taxes.end() && info->second.withholding) label = "(-) " + label;
    else if (info != taxes.end() && info->second.inclusive) label += " (incl.)";
    else label = "(+) " + label;
    totals.push_back(row(label, money(t.amount)));
  }
  // The sign moves into the label and the amount prints without it: -50 as an adjustment gives
  // "(-) Adjustment" with 50. Zero gives no row.
  auto signedRow = [&](Money value, const std::string& label) {
    if (value != 0) totals.push_back(row((value > 0 ? "(+) " : "(-) ") + label, money(value < 0 ? -value : value)));
  };
  signedRow(s.shipping, shop.label("shipping", "Shipping Charges"));
  signedRow(s.adjustment, shop.label("adjustment", "Adjustment"));
  // A shop's own closing label replaces the usual pair "Total" and "Grand Total" with one strong
  // row. Which label applies depends on whether anything changed the sum between subtotal and
  // total.
  const std::optional<std::string> closing = shop.ownLabel(s.subtotal == s.total ? "totalLine" : "subtotalLine");
  if (closing) {
    totals.push_back(row(*closing, money(s.total), true));
  } else {
    totals.push_back(row("Total", money(s.total), false, true));
    totals.push_back(row(shop.label("total", "Grand Total"), money(s.total), true));
  }
  model["totals"] = totals;
  return thermalDiscount;
}

// The payment rows of a payable document: what was paid (by date when the shop asks),
// written off and applied as credit, the balance, and what was tendered beyond the amount.
// Answers the roll's payment rows.
json fillPayments(json& model, const Shop& shop, const BillSource& s, const std::vector<std::string>& hidden) {
  const bool payable = isPayable(s.type);
  json thermalPayments = json::array();
  Money receipts = 0, writeOffs = 0;
  for (const SourcePayment& p : s.payments) (p.kind == "writeoff" ? writeOffs : receipts) += p.amount;
  // Credit has no payment row of its own, so it is what remains of the paid figure: 1000 paid with
  // 700 in receipts and 100 written off leaves 200. The result can be zero or less, and then no
  // credit row is printed.
  const Money credit = payable ? s.paid - receipts - writeOffs : 0;
  // The roll's rows are collected before the hidden list is looked at, so hiding the balance
  // clears the rows in the model but not those of the roll.
  if (payable) {
    for (const SourcePayment& p : s.payments) {
      if (p.kind == "writeoff") continue;
      std::string label = p.method ? *p.method : "Paid";
      // A date is added only for money paid on another day than the bill's own, which keeps the
      // usual pay-at-once receipt short.
      if (p.paidOn != s.issueDate) label += " (" + dateText(p.paidOn) + ")";
      thermalPayments.push_back({{"label", label}, {"value", money(p.amount)}});
    }
    if (writeOffs > 0) thermalPayments.push_back({{"label", "Written off"}, {"value", money(writeOffs)}});
    if (credit > 0) thermalPayments.push_back({{"label", "Credit applied"}, {"value", money(credit)}});
  }
  if (payable && !isHiddenIn(hidden, "balance")) {
    json rows = json::array();
    const std::string paidLabel = shop.label("paid", "Paid");
    if (shop.flag("paidDatewise")) {
      for (const SourcePayment& p : s.payments)
        if (p.kind != "writeoff")
          rows.push_back(row("(-) " + paidLabel + " (" + dateText(p.paidOn) + ")", money(p.amount)));
    } else if (receipts > 0) {
      rows.push_back(row("(-) " + paidLabel, money(receipts)));
    }
    if (writeOffs > 0) rows.push_back(row("(-) Written off", money(writeOffs)));
    if (credit > 0) rows.push_back(row("(-) Credit applied", money(credit)));
    rows.push_back(row(shop.label("balance", "Balance"), money(s.total - s.paid), true, false, true));
    // Only payments where more was handed over than was owed lead to change: 1000 tendered for 850
    // gives "Received" 1000 and "Change" 150. The dates are added only when there are several such
    // payments to tell apart.
    std::vector<const SourcePayment*> tendered;
    for (const SourcePayment& p : s.payments)
      if (p.kind != "writeoff" && p.tendered && *p.tendered > p.amount) tendered.push_back(&p);
    json received = json::array();
    for (const SourcePayment* p : tendered) {
      const std::string when = tendered.size() > 1 ? " (" + dateText(p->paidOn) + ")" : "";
      received.push_back(row("Received" + when, money(*p->tendered)));
      received.push_back(row("Change" + when, money(*p->tendered - p->amount)));
    }
    // The same rows go to the end of the payments table and are also kept apart under "received",
    // for a layout that places them elsewhere.
    for (const json& r : received) rows.push_back(r);
    model["payments"] = rows;
    model["received"] = received;
  }
  return thermalPayments;
}

// The notes, custom fields, total quantity row, outstanding amount, amount in words and the
// bank and payee boxes.
void fillNotesAndBoxes(json& model, data::OperationContext& ctx, const Shop& shop, const BillSource& s,
                       LineSums sums) {
  model["note"] = optionalText(s.note);
  model["terms"] = optionalText(s.terms);
  model["headNote"] = optionalText(s.headNote);
  model["footNote"] = optionalText(s.footNote);
  json custom = json::array();
  for (const auto& [label, value] : customPairs(s.customValues)) custom.push_back({{"label", label}, {"value", value}});
  model["customFields"] = custom;
  // Reads the columns that fillCommon set, because a total of quantities makes no sense once the
  // quantity column is hidden.
  if (shop.flag("showTotalQty") && model["columns"]["qty"] == true && !s.lines.empty())
    model["totalRow"] = {{"label", "Total"}, {"qty", qtyText(sums.pcs)}, {"amount", money(sums.amount)}};
  const std::string outstandingMode = shop.text("outstandingMode");
  // The sum owed needs an issued invoice or purchase; the editor's preview is left out. "asOnDate"
  // counts only up to the bill's date, and other modes that are set and not "off" count every
  // date.
  if (!s.fromEditor && outstandingMode != "off" && !outstandingMode.empty() && s.status == "issued" &&
      (s.type == "invoice" || s.type == "purchase")) {
    const Money previous = previousOwed(ctx, s, outstandingMode == "asOnDate");
    model["outstanding"] = {{"label", shop.label("outstanding", "Total Outstanding Payment") + " :"},
                            {"value", money(s.total + previous - s.paid)}};
  }
  if (shop.flag("showAmountInWords"))
    model["amountInWords"] = {
        {"label", "Amount In Words :"},
        {"text", amountInWords(s.total, shop.text("amountWordFormat"), shop.text("amountWordMajor"),
                               shop.text("amountWordMinor"))}};
  // An estimate asks for no payment yet, so the bank, payee and other boxes appear on it only when
  // the shop switches them on.
  if (s.type != "estimate" || shop.flag("bankShowOnEstimate")) {
    std::string bank = shop.orgText("bankDetails");
    if (!bank.empty()) model["bank"] = bank;
    std::string payableTo = trimmed(shop.text("bankPayableTo"));
    if (!payableTo.empty()) model["payableTo"] = {{"title", shop.label("payableTo", "Payable To")}, {"text", payableTo}};
    std::string other = trimmed(shop.text("bankOther"));
    if (!other.empty()) model["otherDetails"] = {{"title", shop.label("otherDetails", "Other Details")}, {"text", other}};
  }
}

// The signature (only drawable paths are kept) and the name signed under it.
void fillSignature(json& model, const Shop& shop, const BillSource& s, const std::vector<std::string>& hidden) {
  json signature = nullptr;
  const json stored = parsedJson(s.signature);
  // The stored signature may be an object or its JSON text, and needs a name and a list of
  // strokes. If no stroke passes isSvgPath, the whole signature counts as missing.
  if (stored.is_object() && stored.value("by", json()).is_string() && stored.value("paths", json()).is_array()) {
    json paths = json::array();
    for (const json& path : stored["paths"])
      if (path.is_string() && isSvgPath(path.get<std::string>())) paths.push_back(path);
    if (!paths.empty()) signature = {{"by", stored["by"]}, {"paths", paths}};
  }
  model["signature"] = signature;
  if (!isHiddenIn(hidden, "signature")) {
    std::string by = signature.is_null() ? "" : trimmed(signature["by"].get<std::string>());
    if (by.empty()) by = shop.orgText("personName");
    // The signer's name comes first, then the shop's contact person. With a drawing but no name an
    // empty text is stored, which tells a reader of the model that there is something signed,
    // while null means there is nothing at all.
    model["signedName"] = !by.empty() ? json(by) : signature.is_null() ? json() : json("");
  }
}

// The first picture, when the document shows it.
void fillPicture(json& model, const Shop& shop, const BillSource& s) {
  const json images = parsedJson(s.images);
  // Invoices and estimates also need the shop's switch for their type; for other types the
  // document's own setting is enough.
  const bool pictureAllowed = s.type == "invoice"    ? shop.flag("invoiceImagePdf")
                              : s.type == "estimate" ? shop.flag("estimateImagePdf")
                                                     : true;
  if (s.imageShowOnPdf && pictureAllowed && images.is_array() && !images.empty() && images[0].is_string()) {
    // A size that is not known falls back to "small".
    const std::string size = s.imageSize == "medium" || s.imageSize == "large" ? s.imageSize : "small";
    model["image"] = {{"uri", pictureAddress(images[0].get<std::string>())},
                      {"size", size},
                      {"description", s.imageDescription ? json(*s.imageDescription) : json()}};
  }
}

// What the receipt roll prints beside the lines.
json rollFacts(const Shop& shop, const BillSource& s, json discount, json payments, LineSums sums) {
  // The date is the bill's, but the time is that of its creation, and it is left out when no
  // creation time is stored.
  json thermal = {{"dateTime", dateText(s.issueDate) + (s.createdAt ? " " + timeOfDay(s.createdAt) : "")},
                  {"subTotal", money(shownSubtotal(s))},
                  {"discount", std::move(discount)},
                  {"net", money(s.total)},
                  {"payments", std::move(payments)},
                  {"items", s.lines.size()},
                  {"pcs", qtyText(sums.pcs)}};
  // These labels are added only when the shop has its own wording; without one the key is absent,
  // so the reader of the roll can apply its own default.
  if (auto own = shop.ownLabel("subtotal")) thermal["subTotalLabel"] = *own;
  if (auto own = shop.ownLabel("total")) thermal["netLabel"] = *own;
  if (auto own = shop.ownLabel("thankYou")) thermal["thanks"] = *own;
  return thermal;
}

}  // namespace

// The order matters: fillCommon must come first, fillTaxColumns before fillLines, and fillLines
// before the two steps that use its sums. The roll's discount and payment rows are by-products of
// the totals and payments steps and are kept aside until rollFacts joins them.
json documentBill(data::OperationContext& ctx, const BillSource& s) {
  const Shop shop = Shop::read(ctx);
  const std::vector<std::string> hidden = hiddenList(shop);
  json model = json::object();
  fillCommon(model, shop, hidden);
  fillHeading(model, ctx, shop, s);
  const std::map<std::string, TaxInfo> taxes = shopTaxes(ctx);
  const TaxColumns columns = fillTaxColumns(model, taxes, s, hidden);
  const LineSums sums = fillLines(model, s, lineOrder(ctx, shop, s), columns);
  json discount = fillTotals(model, shop, taxes, s);
  json payments = fillPayments(model, shop, s, hidden);
  fillNotesAndBoxes(model, ctx, shop, s, sums);
  fillSignature(model, shop, s, hidden);
  fillPicture(model, shop, s);
  model["cancelled"] = s.status == "void";
  // The stamp needs the shop's switch, a payable type, a total above zero, nothing left to pay and
  // at least one payment row. A bill settled by credit alone therefore has no stamp, and neither
  // has a void one.
  model["paidStamp"] = shop.org.value("paidStampEnabled", false) == true && isPayable(s.type) && s.total > 0 &&
                       !s.payments.empty() && s.total - s.paid <= 0 && s.status != "void";
  model["thermal"] = rollFacts(shop, s, std::move(discount), std::move(payments), sums);
  return model;
}

// --- A payment's bill ------------------------------------------------------------------------

json paymentBill(data::OperationContext& ctx, const std::string& key) {
  std::optional<payments::StandingVoucher> voucher = payments::readVoucher(ctx, key);
  if (!voucher) throw data::DomainError("payment.not_found", "This payment no longer exists.", key);
  const Shop shop = Shop::read(ctx);
  std::vector<std::string> hidden = hiddenList(shop);
  json model = json::object();
  fillCommon(model, shop, hidden);
  const bool in = voucher->direction == "in";
  model["title"] = in ? shop.label("receipt", "Payment Receipt") : "Payment Voucher";
  model["number"] = voucher->number;
  model["date"] = dateText(voucher->paidOn);
  model["dueDate"] = nullptr;
  model["partyLabel"] = in ? "Bill To" : "Supplier";
  const json party = partyOf(ctx, voucher->partyId);
  model["client"] = {{"name", textOf(party.value("name", json()))}, {"lines", partyLines(party)}};
  json lines = json::array();
  int serial = 0;
  const auto& titles = typeTitles();
  for (const auto& part : voucher->documents) {
    auto type = ctx.db().get("SELECT type FROM document WHERE id = ?1", part.documentId);
    // If the document is gone or its type has no title, the line reads "Bill" followed by the
    // number, if there is one.
    auto title = type ? titles.find(type->get<std::string>(0)) : titles.end();
    std::string description = (title != titles.end() ? shop.label(title->first, title->second) : std::string("Bill")) +
                              " " + part.documentNumber.value_or("");
    const std::string amount = (part.offset ? "(-) " : "") + money(part.amount < 0 ? -part.amount : part.amount);
    // The line has the same shape as those of fillLines, so one layout can draw both. A payment
    // counts as a quantity of one, which is 1000 in the stored thousandths, with the full amount
    // as its rate.
    lines.push_back({{"sr", std::to_string(++serial)}, {"extra", json::array()}, {"description", trimmed(description)},
                     {"qty", 1000}, {"qtyText", "1"}, {"unit", ""}, {"rate", amount}, {"amount", amount},
                     {"net", amount}, {"unitRate", amount}, {"discountText", ""}, {"warrantyShort", ""},
                     {"details", json::array()}});
  }
  // Money not tied to a document gets a line of its own, so that the lines account for the advance
  // as well.
  if (voucher->advance > 0) {
    const std::string amount = money(voucher->advance);
    lines.push_back({{"sr", std::to_string(++serial)}, {"extra", json::array()}, {"description", "Advance Payment"},
                     {"qty", 1000}, {"qtyText", "1"}, {"unit", ""}, {"rate", amount}, {"amount", amount},
                     {"net", amount}, {"unitRate", amount}, {"discountText", ""}, {"warrantyShort", ""},
                     {"details", json::array()}});
  }
  model["lines"] = lines;
  model["totals"] = json::array({row(in ? "Total Received" : "Total Paid", money(voucher->amount), true)});
  std::vector<std::string> note;
  if (voucher->method) note.push_back("Payment Mode: " + *voucher->method);
  // An old receipt without a number is its one row; a voucher's rows are found through the
  // number's index (the unary + keeps SQLite off the numbering index, which would walk every
  // receipt of the direction).
  const bool single = key.rfind("p:", 0) == 0;
  auto stored = single
                    ? ctx.db().get(
                          "SELECT note FROM payment WHERE org_id = ?1 AND reversed_at IS NULL AND note IS NOT "
                          "NULL AND note <> '' AND id = ?2",
                          ctx.orgId(), key.substr(2))
                    : ctx.db().get(
                          "SELECT note FROM payment WHERE org_id = ?1 AND reversed_at IS NULL AND note IS NOT "
                          "NULL AND note <> '' AND voucher_no = ?2 AND +coalesce(voucher_direction, direction) "
                          "= ?3 ORDER BY created_at LIMIT 1",
                          ctx.orgId(), voucher->number, voucher->direction);
  if (stored) note.push_back(trimmed(stored->get<std::string>(0)));
  std::string noteText;
  for (const std::string& n : note) noteText += (noteText.empty() ? "" : "\n") + n;
  model["note"] = noteText.empty() ? json() : json(noteText);
  // Replaces the columns and header that fillCommon took from the shop's hidden list, because
  // unit, quantity and rate say nothing on a payment.
  model["columns"] = {{"sr", true}, {"unit", false}, {"qty", false}, {"rate", false}};
  model["showHeader"] = true;
  const std::string person = shop.orgText("personName");
  model["signedName"] = person.empty() ? json() : json(person);
  return model;
}

namespace {

// Null until fillBuildBillHooks is called. The release store there pairs with the acquire load in
// buildBill, so a thread that sees the pointer also sees what was written before it was set.
std::atomic<decltype(BuildBillHooks::buildEstimateDraft)> buildEstimateDraft{nullptr};

// The estimate a build would make, written, read as a bill and rolled back.
json buildBill(data::OperationContext& ctx, const std::string& key) {
  const auto draft = buildEstimateDraft.load(std::memory_order_acquire);
  if (draft == nullptr) {
    throw data::DomainError("bill.build_not_supported", "Estimates of PC builds cannot be printed yet.", key);
  }
  // A type local to this function, thrown only to undo the transaction. Catching just this type
  // lets a real error from the draft or the bill go on to the caller.
  struct RolledBack {};
  json model;
  try {
    ctx.db().transaction([&] {
      // The draft must be both read and laid out inside the transaction, since its rows are gone
      // afterwards. The model lives outside the block and keeps the result when the throw rolls
      // everything back.
      model = documentBill(ctx, documentSource(ctx, draft(ctx, key.substr(2))));
      throw RolledBack{};
    });
  } catch (const RolledBack&) {
  }
  return model;
}

}  // namespace

void fillBuildBillHooks(const BuildBillHooks& hooks) {
  buildEstimateDraft.store(hooks.buildEstimateDraft, std::memory_order_release);
}

// The prefixes "v:" and "p:" lead to a payment and "b:" to a build, and whatever else is taken as
// a document id. A document id must therefore never begin with one of these prefixes.
json billModel(data::OperationContext& ctx, const std::string& id) {
  if (id.rfind("v:", 0) == 0 || id.rfind("p:", 0) == 0) return paymentBill(ctx, id);
  if (id.rfind("b:", 0) == 0) return buildBill(ctx, id);
  return documentBill(ctx, documentSource(ctx, id));
}

// Runs the same fillCommon as the bills and picks out four values, so other prints show the same
// name, address lines, logo and colour. The hidden list is empty because none of these four
// depends on it.
BillShop billShop(data::OperationContext& ctx) {
  const Shop shop = Shop::read(ctx);
  json model;
  fillCommon(model, shop, {});
  BillShop out;
  out.name = model["business"]["name"].get<std::string>();
  out.lines = model["business"]["lines"].get<std::vector<std::string>>();
  out.logo = model["logo"].is_string() ? model["logo"].get<std::string>() : "";
  out.accent = model["accent"].get<std::string>();
  return out;
}

// Uses the shop's own unit words where they are set and the caller's otherwise, each on its own.
// On a document's bill the shop's words go to amountInWords unfilled, and its built-in fallbacks
// apply instead.
std::string shopAmountInWords(data::OperationContext& ctx, Money minor, const std::string& defaultMajor,
                              const std::string& defaultMinor) {
  const Shop shop = Shop::read(ctx);
  const std::string major = trimmed(shop.text("amountWordMajor"));
  const std::string minorUnit = trimmed(shop.text("amountWordMinor"));
  return amountInWords(minor, shop.text("amountWordFormat"), major.empty() ? defaultMajor : major,
                       minorUnit.empty() ? defaultMinor : minorUnit);
}

std::string escapeBillText(std::string_view text) { return escapeHtml(text); }

}  // namespace vorn::areas::printing
