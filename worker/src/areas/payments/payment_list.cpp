// The grouping, filters and orders of the payments list.
#include "areas/payments/payment_list.hpp"

#include <algorithm>
#include <map>

#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::payments {

using nlohmann::json;

namespace {

// A voucher number's place in numeric order: its digits read as a number, then its text.
bool voucherBefore(const std::string& a, const std::string& b) {
  // Reduces a number to its trailing digits without leading zeros, paired with their count.
  // Comparing the count first gives numeric order without converting to an integer, so long
  // numbers cannot overflow: "R-7" gives (1, "7") and comes before "R-41" with (2, "41").
  auto digits = [](const std::string& text) {
    std::size_t at = text.size();
    while (at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]))) --at;
    std::string tail = text.substr(at);
    // With no digits or only zeros the search returns npos, which min cuts to the tail's size. The
    // tail becomes empty and the text sorts below every positive number.
    tail.erase(0, std::min(tail.find_first_not_of('0'), tail.size()));
    return std::pair{tail.size(), tail};
  };
  const auto da = digits(a);
  const auto db = digits(b);
  if (da != db) return da < db;
  // Texts with the same number, such as "R-7" and "X-7" or "7" and "007", still need a fixed
  // order, so the full text decides.
  return a < b;
}

// The caller must fold the search text first, as only the stored text is folded here. An absent
// value never matches.
bool contains(const std::optional<std::string>& text, const std::string& folded) {
  return text && data::foldName(*text).find(folded) != std::string::npos;
}

}  // namespace

// The returned comparator holds copies of the helper lambdas, captured by value, because it
// outlives this call.
VoucherOrder voucherOrder(const std::string& sort) {
  auto tie = [](const VoucherListRow& a, const VoucherListRow& b) {
    return std::tie(a.firstCreated, a.firstId) < std::tie(b.firstCreated, b.firstId);
  };
  // Newest first: by payment date, then by the latest row created, then by the higher voucher
  // number. ISO dates sort correctly as plain text.
  auto byDate = [tie](const VoucherListRow& a, const VoucherListRow& b) {
    if (a.paidOn != b.paidOn) return a.paidOn > b.paidOn;
    if (a.latestCreated != b.latestCreated) return a.latestCreated > b.latestCreated;
    if (a.voucherNo != b.voucherNo) return voucherBefore(b.voucherNo, a.voucherNo);
    return tie(a, b);
  };
  if (sort == "amount") {
    return [byDate](const auto& a, const auto& b) {
      return a.amount != b.amount ? a.amount > b.amount : byDate(a, b);
    };
  }
  if (sort == "voucher") {
    return [tie](const auto& a, const auto& b) {
      // The swapped arguments turn voucherBefore into a descending order.
      return a.voucherNo != b.voucherNo ? voucherBefore(b.voucherNo, a.voucherNo) : tie(a, b);
    };
  }
  if (sort == "client") {
    return [byDate](const auto& a, const auto& b) {
      const int names = data::compareNames(a.partyName, b.partyName);
      if (names != 0) return names < 0;
      // Two parties may share a name; comparing their ids keeps the vouchers of each one together.
      if (a.partyId != b.partyId) return a.partyId < b.partyId;
      return byDate(a, b);
    };
  }
  return byDate;
}

std::vector<VoucherListRow> listVouchers(data::OperationContext& ctx, const json& filters) {
  auto& db = ctx.db();
  const std::string direction = filters.value("direction", "in");
  const std::string from = filters.value("from", "");
  const std::string to = filters.value("to", "");
  // The parsed dates are dropped, so these calls serve only as a check; the SQL compares the text
  // itself. An empty bound sets no limit.
  if (!from.empty()) data::parseIsoDate(from);
  if (!to.empty()) data::parseIsoDate(to);

  // Old receipts without a number are numbered by their place among all of them.
  std::map<std::string, std::int64_t> positions;
  // Counted before any filter and with reversed receipts included, so a receipt keeps its number
  // whatever the list is narrowed to.
  std::int64_t position = 0;
  for (const data::Row& row : db.all("SELECT p.id FROM payment p WHERE p.org_id = ?1 AND p.kind = "
                                     "'receipt' AND p.voucher_no IS NULL "
                                     "AND NOT EXISTS (SELECT 1 FROM document d WHERE d.id = "
                                     "p.document_id AND d.type = 'credit_note') "
                                     "ORDER BY p.created_at, p.rowid",
                                     ctx.orgId())) {
    positions[row.get<std::string>(0)] = ++position;
  }

  std::map<std::string, VoucherListRow> byKey;
  std::vector<std::string> order;
  // An empty filter value switches its condition off. A row with a voucher_direction is listed
  // under that direction instead of its own, which brings a purchase return's "in" row into the
  // "out" voucher it offsets.
  for (const data::Row& row : db.all(
           "SELECT p.id, p.voucher_no, p.paid_on, p.party_id, pa.name, m.name, p.note, p.slip_uri, "
           "p.amount, "
           "p.voucher_direction IS NOT NULL, p.document_id, d.number, d.type, p.created_at FROM "
           "payment p "
           "JOIN party pa ON pa.id = p.party_id LEFT JOIN payment_method m ON m.id = p.method_id "
           "LEFT JOIN document d ON d.id = p.document_id WHERE p.org_id = ?1 AND p.kind = "
           "'receipt' "
           "AND p.reversed_at IS NULL AND coalesce(p.voucher_direction, p.direction) = ?2 "
           "AND coalesce(d.type, '') <> 'credit_note' AND (?3 = '' OR p.party_id = ?3) "
           "AND (?4 = '' OR p.method_id = ?4) AND (?5 = '' OR p.paid_on >= ?5) AND (?6 = '' OR "
           "p.paid_on <= ?6) "
           "ORDER BY p.created_at, p.id",
           ctx.orgId(), direction, filters.value("partyId", ""), filters.value("methodId", ""),
           from, to)) {
    const std::string id = row.get<std::string>(0);
    const auto number = row.get<std::optional<std::string>>(1);
    // The direction is part of the key because receipts and payments may both have a number 1. A
    // row without a number forms a voucher of its own.
    const std::string key = number ? "v:" + direction + ":" + *number : "p:" + id;
    auto [at, fresh] = byKey.try_emplace(key);
    VoucherListRow& voucher = at->second;
    // Rows arrive by created_at and id, so the first one seen supplies the shared fields and the
    // tie-breaking firstCreated and firstId.
    if (fresh) {
      order.push_back(key);
      voucher.key = key;
      voucher.paidOn = row.get<std::string>(2);
      voucher.partyId = row.get<std::string>(3);
      voucher.partyName = row.get<std::string>(4);
      voucher.voucherNo = number ? *number : std::to_string(positions[id]);
      voucher.methodName = row.get<std::optional<std::string>>(5);
      voucher.note = row.get<std::optional<std::string>>(6);
      voucher.firstCreated = row.get<std::int64_t>(13);
      voucher.firstId = id;
    }
    if (!voucher.slipUri) voucher.slipUri = row.get<std::optional<std::string>>(7);
    const Money amount = row.get<std::int64_t>(8);
    const bool offset = row.get<bool>(9);
    voucher.amount += offset ? -amount : amount;
    voucher.latestCreated = std::max(voucher.latestCreated, row.get<std::int64_t>(13));
    if (row.isNull(10)) {
      voucher.advance += amount;
    } else {
      voucher.documents.push_back(
          {{"id", row.get<std::string>(10)},
           {"number", row.isNull(11) ? json() : json(row.get<std::string>(11))},
           {"type", row.get<std::string>(12)},
           {"amount", amount},
           {"offset", offset}});
    }
  }

  // Amount limits apply after grouping, since a voucher's amount is the sum of its rows. A limit
  // of 0 or below is ignored.
  const Money minAmount = filters.value("minAmount", Money{0});
  const Money maxAmount = filters.value("maxAmount", Money{0});
  const std::string search = data::foldName(filters.value("search", ""));
  std::vector<VoucherListRow> rows;
  // byKey sorts by key text, so order is what preserves the sequence in which vouchers were first
  // seen. Each key occurs in it once, which lets the row be moved out below.
  for (const std::string& key : order) {
    VoucherListRow& voucher = byKey[key];
    if (minAmount > 0 && voucher.amount < minAmount) continue;
    if (maxAmount > 0 && voucher.amount > maxAmount) continue;
    if (!search.empty()) {
      bool found = contains(voucher.partyName, search) || contains(voucher.voucherNo, search) ||
                   contains(voucher.note, search) || contains(voucher.methodName, search);
      for (const json& doc : voucher.documents) {
        if (doc["number"].is_string())
          found = found || contains(doc["number"].get<std::string>(), search);
      }
      if (!found) continue;
    }
    rows.push_back(std::move(voucher));
  }

  std::stable_sort(rows.begin(), rows.end(), voucherOrder(filters.value("sort", "date")));
  return rows;
}

}  // namespace vorn::areas::payments
