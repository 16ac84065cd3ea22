/*
 * Builds the chat messages for a document and for a payment voucher, each answered as the party's
 * phone and a text. documentShare and voucherShare collect body lines from the stored rows, and
 * framedShareText puts the shop's name, the greeting and the system line around them.
 * cleanShareText runs last, over the joined text, so names and descriptions typed by users are
 * cleaned too. Nothing is written to the database.
 */
#include "areas/parties/share_texts.hpp"

#include "areas/parties/party_records.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/display_format.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {

constexpr std::string_view kProductName = "VORN POS";

// The code point starting at text[i] and its length in bytes; a byte that does not start a
// well-formed sequence stands for itself.
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t i) {
  // Read as unsigned: where char is signed, bytes from 0x80 up would be negative and fail the
  // tests on the leading bits.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  // Covers plain ASCII, a byte that cannot lead a sequence (length 0) and a sequence cut off by
  // the end of the text, so the loop below never reads past it.
  if (length <= 1 || i + length > text.size()) return {lead, 1};
  // The mask keeps the lead's payload bits, four for a length of 3. The bytes E2 80 93 give 0x2,
  // then 0x80, then 0x2013.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    // On a broken sequence just the lead is consumed, so the next call starts at the following
    // byte and no valid character is swallowed.
    if ((byte(i + k) & 0xC0) != 0x80) return {lead, 1};
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  return {cp, length};
}

bool pictograph(char32_t cp) {
  // 0xFE0F is the invisible selector that may follow such a symbol; it has to go with it.
  return (cp >= 0x1F000 && cp <= 0x1FFFF) || (cp >= 0x2600 && cp <= 0x27BF) || cp == 0xFE0F;
}

std::string money(data::Money amount) { return data::formatMoneyText(amount); }

// A quantity in thousandths without trailing zero digits: 2, 1.5, 0.125.
std::string plainQty(std::int64_t thousandths) {
  const bool negative = thousandths < 0;
  // Negated as unsigned, because the smallest 64-bit value has no positive counterpart.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(thousandths) : thousandths;
  std::string out = (negative ? "-" : "") + std::to_string(magnitude / 1000);
  // Adding 1000 keeps the leading zeros: 1005 thousandths leave 5, then "1005", then "005", giving
  // 1.005. For 2000 all three zeros are dropped and no point is written.
  std::string fraction = std::to_string(1000 + magnitude % 1000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

const char* nounOf(const std::string& type) {
  static const std::pair<const char*, const char*> nouns[] = {
      {"invoice", "Invoice"},
      {"purchase", "Purchase"},
      {"estimate", "Estimate"},
      {"sale_order", "Sale Order"},
      {"purchase_order", "Purchase Order"},
      {"sales_return", "Sales Return"},
      {"purchase_return", "Purchase Return"},
      {"credit_note", "Credit Note"},
      {"delivery_note", "Delivery Note"}};
  for (const auto& [key, noun] : nouns) {
    if (type == key) return noun;
  }
  // A type outside the table still gets a readable noun.
  return "Bill";
}

struct PartyContact {
  std::string name;
  std::string kind;
  json phone;
};

// None when the party's row is missing; the callers then leave out the greeting and answer a null
// phone.
std::optional<PartyContact> contactOf(data::OperationContext& ctx, const std::string& partyId) {
  auto row = ctx.db().get("SELECT name, kind, phone FROM party WHERE id = ?1", partyId);
  if (!row) return std::nullopt;
  return PartyContact{row->get<std::string>(0), row->get<std::string>(1),
                      row->isNull(2) ? json() : json(row->get<std::string>(2))};
}

}  // namespace

std::string cleanShareText(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, length] = codePointAt(text, i);
    // En and em dashes become a plain hyphen.
    if (cp == 0x2013 || cp == 0x2014) {
      plain += '-';
    } else if (!pictograph(cp)) {
      plain.append(text.substr(i, length));
    }
    i += length;
  }
  std::string out;
  out.reserve(plain.size());
  // This second pass closes the gaps the first one leaves: a symbol dropped between two blanks
  // leaves two in a row. Going byte by byte is enough, since the bytes of a multi-byte character
  // never equal an ASCII one.
  for (char c : plain) {
    const bool blank = c == ' ' || c == '\t';
    if (blank) {
      if (!out.empty() && out.back() == ' ') continue;
      out += ' ';
      continue;
    }
    // "Rice , 2" becomes "Rice, 2". Removing one blank is enough, as runs are already reduced to
    // one.
    if ((c == ',' || c == '.' || c == '\n') && !out.empty() && out.back() == ' ') out.pop_back();
    out += c;
  }
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t begin = 0;
  std::size_t end = out.size();
  while (begin < end && isSpace(out[begin])) ++begin;
  while (end > begin && isSpace(out[end - 1])) --end;
  return out.substr(begin, end - begin);
}

std::string framedShareText(data::OperationContext& ctx, const std::optional<std::string>& party,
                            const std::vector<std::string>& body) {
  auto org = ctx.db().get("SELECT name FROM organization WHERE id = ?1", ctx.orgId());
  std::string shop = org ? data::trimText(org->get<std::string>(0)) : std::string();
  // A missing organization or a blank name would otherwise leave a heading of two bare stars.
  if (shop.empty()) shop = kProductName;
  std::vector<std::string> lines = {"*" + shop + "*", ""};
  if (party) lines.push_back("Dear " + *party + ",");
  lines.push_back("");
  lines.insert(lines.end(), body.begin(), body.end());
  lines.push_back("");
  lines.push_back("_System by " + std::string(kProductName) + "_");
  std::string joined;
  bool previousEmpty = true;  // drops empty lines at the start
  for (const std::string& line : lines) {
    const bool empty = line.empty();
    // Runs of empty lines shrink to one, so the frame can add its spacing without knowing whether
    // there is a greeting or how the body ends.
    if (empty && previousEmpty) continue;
    if (!joined.empty()) joined += '\n';
    joined += line;
    previousEmpty = empty;
  }
  return cleanShareText(joined);
}

// A positive balance is owed by a client but owed to a supplier; a negative one is an advance,
// shown without its sign: −250 prints as 2.50.
std::string balanceLine(const std::string& kind, data::Money balance) {
  if (balance == 0) return "*Fully paid*";
  if (balance < 0) return "*Advance balance: " + money(-balance) + "*";
  return kind == "supplier" ? "*Total to pay you: " + money(balance) + "*"
                            : "*Total due from you: " + money(balance) + "*";
}

// The day comes from the operation's own time, not from a fresh reading of the clock.
std::string todayOf(data::OperationContext& ctx) { return data::todayIso(data::FixedClock(ctx.now())); }

json documentShare(data::OperationContext& ctx, const std::string& documentId) {
  auto doc = ctx.db().get(
      "SELECT d.type, d.number, d.issue_date, d.status, d.total, d.party_id FROM document d "
      "WHERE d.id = ?1 AND d.org_id = ?2 AND d.deleted_at IS NULL",
      documentId, ctx.orgId());
  // Null for a document that is unknown, deleted or of another organization.
  if (!doc) return nullptr;
  const std::string type = doc->get<std::string>(0);
  // Without a number the sentence gets two blanks in a row, which the cleaning reduces to one.
  const std::string number = doc->isNull(1) ? std::string() : doc->get<std::string>(1);
  const data::Money total = doc->get<std::int64_t>(4);
  const data::Money paid = payments::documentBalance(ctx, documentId).paid;
  std::vector<std::string> body = {"Here are the details of " + std::string(nounOf(type)) + " " +
                                       number + " dated " +
                                       data::formatDateText(doc->get<std::string>(2)) + ".",
                                   "", "Items"};
  int n = 0;
  for (const data::Row& line : ctx.db().all("SELECT description, qty, rate FROM document_line "
                                            "WHERE document_id = ?1 ORDER BY line_no",
                                            documentId)) {
    const std::int64_t qty = line.get<std::int64_t>(1);
    const data::Money rate = line.get<std::int64_t>(2);
    // Lines are counted here, so gaps in line_no do not show. Quantities are in thousandths, hence
    // the division: a rate of 250 and a quantity of 1500 give 375.
    body.push_back(std::to_string(++n) + ". " + firstLine(line.get<std::string>(0)) + ": " +
                   plainQty(qty) + " X " + money(rate) + " = " +
                   money(data::mulDiv(rate, qty, 1000)));
  }
  body.push_back("");
  body.push_back("Total: " + money(total));
  if (doc->get<std::string>(3) == "void") body.push_back("*This bill is cancelled.*");
  if (type == "invoice" || type == "purchase") {
    body.push_back("Paid: " + money(paid));
    const data::Money balance = total - paid;
    // An overpaid bill also reads as fully paid; the surplus is not mentioned.
    if (balance > 0) {
      body.push_back(type == "purchase" ? "*Balance to pay: " + money(balance) + "*"
                                        : "*Balance due: " + money(balance) + "*");
    } else {
      body.push_back("*Fully paid*");
    }
  }
  const std::optional<PartyContact> party = contactOf(ctx, doc->get<std::string>(5));
  return {{"phone", party ? party->phone : json()},
          {"text", framedShareText(ctx, party ? std::optional(party->name) : std::nullopt, body)}};
}

json voucherShare(data::OperationContext& ctx, const payments::StandingVoucher& voucher) {
  const std::string mode = voucher.method ? " by " + *voucher.method : std::string();
  const std::string date = data::formatDateText(voucher.paidOn);
  std::vector<std::string> body = {
      voucher.direction == "in"
          ? "We received " + money(voucher.amount) + " from you on " + date + mode + ". Thank you."
          : "We paid " + money(voucher.amount) + " to you on " + date + mode + ".",
      "Reference: " + voucher.number};
  std::string list;
  for (const payments::StandingVoucher::Part& part : voucher.documents) {
    // Offset parts are left out of the list of bills.
    if (part.offset) continue;
    if (!list.empty()) list += ", ";
    list += part.documentNumber.value_or("No bill") + " " + money(part.amount);
  }
  if (!list.empty()) body.push_back("For: " + list);
  if (voucher.advance > 0) body.push_back("Kept as advance: " + money(voucher.advance));
  body.push_back("");
  const std::optional<PartyContact> party = contactOf(ctx, voucher.partyId);
  // This is the party's whole balance as it stands now, not what the voucher left open. A missing
  // party gets the client's wording.
  body.push_back(
      balanceLine(party ? party->kind : "client", figuresOf(ctx, voucher.partyId).balance));
  return {{"phone", party ? party->phone : json()},
          {"text", framedShareText(ctx, party ? std::optional(party->name) : std::nullopt, body)}};
}

}  // namespace vorn::areas::parties
