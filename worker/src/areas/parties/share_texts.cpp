#include "areas/parties/share_texts.hpp"

#include "areas/parties/party_records.hpp"
#include "data/dates.hpp"
#include "data/display_format.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

namespace {

constexpr std::string_view kProductName = "VORN POS";

// The code point starting at text[i] and its length in bytes; a byte that does not start a
// well-formed sequence stands for itself.
std::pair<char32_t, std::size_t> codePointAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length <= 1 || i + length > text.size()) return {lead, 1};
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return {lead, 1};
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  return {cp, length};
}

bool pictograph(char32_t cp) {
  return (cp >= 0x1F000 && cp <= 0x1FFFF) || (cp >= 0x2600 && cp <= 0x27BF) || cp == 0xFE0F;
}

class FixedClock : public data::Clock {
 public:
  explicit FixedClock(std::int64_t ms) : ms_(ms) {}
  std::int64_t nowMs() const override { return ms_; }

 private:
  std::int64_t ms_;
};

std::string money(data::Money amount) { return data::formatMoneyText(amount); }

// A quantity in thousandths without trailing zero digits: 2, 1.5, 0.125.
std::string plainQty(std::int64_t thousandths) {
  const bool negative = thousandths < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(thousandths) : thousandths;
  std::string out = (negative ? "-" : "") + std::to_string(magnitude / 1000);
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
  return "Bill";
}

struct PartyContact {
  std::string name;
  std::string kind;
  json phone;
};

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
    if (cp == 0x2013 || cp == 0x2014) {
      plain += '-';
    } else if (!pictograph(cp)) {
      plain.append(text.substr(i, length));
    }
    i += length;
  }
  std::string out;
  out.reserve(plain.size());
  for (char c : plain) {
    const bool blank = c == ' ' || c == '\t';
    if (blank) {
      if (!out.empty() && out.back() == ' ') continue;
      out += ' ';
      continue;
    }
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
    if (empty && previousEmpty) continue;
    if (!joined.empty()) joined += '\n';
    joined += line;
    previousEmpty = empty;
  }
  return cleanShareText(joined);
}

std::string balanceLine(const std::string& kind, data::Money balance) {
  if (balance == 0) return "*Fully paid*";
  if (balance < 0) return "*Advance balance: " + money(-balance) + "*";
  return kind == "supplier" ? "*Total to pay you: " + money(balance) + "*"
                            : "*Total due from you: " + money(balance) + "*";
}

std::string todayOf(data::OperationContext& ctx) { return data::todayIso(FixedClock(ctx.now())); }

json documentShare(data::OperationContext& ctx, const std::string& documentId) {
  auto doc = ctx.db().get(
      "SELECT d.type, d.number, d.issue_date, d.status, d.total, d.party_id, COALESCE(v.paid, 0) "
      "FROM document d LEFT JOIN v_document_paid v ON v.document_id = d.id "
      "WHERE d.id = ?1 AND d.org_id = ?2 AND d.deleted_at IS NULL",
      documentId, ctx.orgId());
  if (!doc) return nullptr;
  const std::string type = doc->get<std::string>(0);
  const std::string number = doc->isNull(1) ? std::string() : doc->get<std::string>(1);
  const data::Money total = doc->get<std::int64_t>(4);
  const data::Money paid = doc->get<std::int64_t>(6);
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

std::optional<Voucher> readVoucher(data::OperationContext& ctx, const std::string& key) {
  const char* const columns =
      "SELECT p.id, p.party_id, p.direction, p.voucher_direction, p.voucher_no, p.paid_on, "
      "p.amount, "
      "p.document_id, d.number, m.name, p.created_at, p.rowid FROM payment p "
      "LEFT JOIN document d ON d.id = p.document_id LEFT JOIN payment_method m ON m.id = "
      "p.method_id "
      "WHERE p.org_id = ?1 AND p.kind = 'receipt' AND p.reversed_at IS NULL ";
  std::vector<data::Row> rows;
  Voucher voucher;
  voucher.key = key;
  if (key.starts_with("v:in:") || key.starts_with("v:out:")) {
    voucher.direction = key.substr(2, key.find(':', 2) - 2);
    voucher.number = key.substr(3 + voucher.direction.size());
    rows = ctx.db().all(
        std::string(columns) +
            "AND p.voucher_no = ?2 AND COALESCE(p.voucher_direction, p.direction) = ?3 "
            "ORDER BY p.created_at, p.rowid",
        ctx.orgId(), voucher.number, voucher.direction);
  } else if (key.starts_with("p:")) {
    rows = ctx.db().all(std::string(columns) + "AND p.id = ?2 AND p.voucher_no IS NULL",
                        ctx.orgId(), key.substr(2));
    if (!rows.empty()) {
      // Old receipts without a number are numbered by their place among all of them.
      voucher.direction = rows[0].get<std::string>(2);
      auto place = ctx.db().get(
          "SELECT COUNT(*) FROM payment WHERE org_id = ?1 AND kind = 'receipt' AND voucher_no IS "
          "NULL "
          "AND (created_at < ?2 OR (created_at = ?2 AND rowid <= ?3))",
          ctx.orgId(), rows[0].get<std::int64_t>(10), rows[0].get<std::int64_t>(11));
      voucher.number = std::to_string(place->get<std::int64_t>(0));
    }
  }
  if (rows.empty()) return std::nullopt;
  voucher.partyId = rows[0].get<std::string>(1);
  voucher.paidOn = rows[0].get<std::string>(5);
  for (const data::Row& row : rows) {
    if (!voucher.method && !row.isNull(9)) voucher.method = row.get<std::string>(9);
    const data::Money amount = row.get<std::int64_t>(6);
    const bool offset = !row.isNull(3) && row.get<std::string>(3) != row.get<std::string>(2);
    voucher.amount += offset ? -amount : amount;
    if (row.isNull(7)) {
      voucher.advance += amount;
    } else if (!offset) {
      voucher.documents.push_back(
          {row.isNull(8) ? std::nullopt : std::optional(row.get<std::string>(8)), amount});
    }
  }
  return voucher;
}

std::vector<std::string> latestVoucherKeys(data::OperationContext& ctx, const std::string& partyId,
                                           const std::string& direction, int count) {
  std::vector<std::string> keys;
  for (const data::Row& row : ctx.db().all(
           "SELECT key FROM (SELECT CASE WHEN voucher_no IS NULL THEN 'p:' || id "
           "  ELSE 'v:' || COALESCE(voucher_direction, direction) || ':' || voucher_no END AS key, "
           "  paid_on, created_at FROM payment WHERE org_id = ?1 AND party_id = ?2 AND kind = "
           "'receipt' "
           "  AND reversed_at IS NULL AND COALESCE(voucher_direction, direction) = ?3) "
           "GROUP BY key ORDER BY MAX(paid_on) DESC, MAX(created_at) DESC, key DESC LIMIT ?4",
           ctx.orgId(), partyId, direction, count)) {
    keys.push_back(row.get<std::string>(0));
  }
  return keys;
}

json voucherShare(data::OperationContext& ctx, const Voucher& voucher) {
  const std::string mode = voucher.method ? " by " + *voucher.method : std::string();
  const std::string date = data::formatDateText(voucher.paidOn);
  std::vector<std::string> body = {
      voucher.direction == "in"
          ? "We received " + money(voucher.amount) + " from you on " + date + mode + ". Thank you."
          : "We paid " + money(voucher.amount) + " to you on " + date + mode + ".",
      "Reference: " + voucher.number};
  if (!voucher.documents.empty()) {
    std::string list;
    for (const Voucher::Settled& settled : voucher.documents) {
      if (!list.empty()) list += ", ";
      list += settled.number.value_or("No bill") + " " + money(settled.amount);
    }
    body.push_back("For: " + list);
  }
  if (voucher.advance > 0) body.push_back("Kept as advance: " + money(voucher.advance));
  body.push_back("");
  const std::optional<PartyContact> party = contactOf(ctx, voucher.partyId);
  body.push_back(
      balanceLine(party ? party->kind : "client", figuresOf(ctx, voucher.partyId).balance));
  return {{"phone", party ? party->phone : json()},
          {"text", framedShareText(ctx, party ? std::optional(party->name) : std::nullopt, body)}};
}

}  // namespace vorn::areas::parties
