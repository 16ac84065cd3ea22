// Reading one voucher, a party's newest vouchers and its unpaid documents for other areas
// (share texts, the party's overview).
#include <nlohmann/json.hpp>

#include "areas/payments/services.hpp"

namespace vorn::areas::payments {

namespace {

// A credit note's refund is a receipt without a number that is never a voucher.
constexpr const char* kNotRefund =
    " AND NOT EXISTS (SELECT 1 FROM document r WHERE r.id = p.document_id AND r.type = "
    "'credit_note')";

}  // namespace

// Takes a key in either form latestVoucherKeys makes: "v:" + direction + ":" + number for a
// numbered voucher, whose rows are gathered and summed, or "p:" + payment id for an old receipt
// without a number. Answers nullopt when the key has neither form or no standing receipt matches,
// so a voucher with every row reversed is not found.
std::optional<StandingVoucher> readVoucher(data::OperationContext& ctx, const std::string& key) {
  // The rows below are read by position (0 = p.id to 11 = p.rowid), so a new column belongs at the
  // end. The left joins keep receipts that have no document or method, and the closing space lets
  // each branch append its own AND.
  const std::string columns =
      "SELECT p.id, p.party_id, p.direction, p.voucher_direction, p.voucher_no, p.paid_on, "
      "p.amount, p.document_id, d.number, m.name, p.created_at, p.rowid FROM payment p "
      "LEFT JOIN document d ON d.id = p.document_id LEFT JOIN payment_method m ON m.id = "
      "p.method_id WHERE p.org_id = ?1 AND p.kind = 'receipt' AND p.reversed_at IS NULL ";
  std::vector<data::Row> rows;
  StandingVoucher voucher;
  voucher.key = key;
  if (key.starts_with("v:in:") || key.starts_with("v:out:")) {
    // "v:out:7" has its second colon at 5, giving substr(2, 3) = "out" and then the number from 3
    // + 3 = 6, "7". A colon inside the number itself stays part of it.
    voucher.direction = key.substr(2, key.find(':', 2) - 2);
    voucher.number = key.substr(3 + voucher.direction.size());
    // Through the number's index: the unary + keeps SQLite off the numbering index.
    rows = ctx.db().all(columns +
                            "AND p.voucher_no = ?2 AND +coalesce(p.voucher_direction, p.direction) "
                            "= ?3 ORDER BY p.created_at, p.rowid",
                        ctx.orgId(), voucher.number, voucher.direction);
  } else if (key.starts_with("p:")) {
    rows = ctx.db().all(columns + "AND p.id = ?2 AND p.voucher_no IS NULL" + kNotRefund,
                        ctx.orgId(), key.substr(2));
    if (!rows.empty()) {
      voucher.direction = rows[0].get<std::string>(2);
      // The place counts reversed receipts too, so reversing an earlier one does not renumber
      // those after it. With <= the receipt counts itself: of two created at the same time with
      // rowids 4 and 9, and none before them, the second gets 2.
      auto place = ctx.db().get(
          std::string("SELECT count(*) FROM payment p WHERE p.org_id = ?1 AND p.kind = 'receipt' "
                      "AND p.voucher_no IS NULL AND (p.created_at < ?2 OR (p.created_at = ?2 AND "
                      "p.rowid <= ?3))") +
              kNotRefund,
          ctx.orgId(), rows[0].get<std::int64_t>(10), rows[0].get<std::int64_t>(11));
      voucher.number = std::to_string(place->get<std::int64_t>(0));
    }
  }
  if (rows.empty()) return std::nullopt;
  // Party and date come from the first row, the earliest created.
  voucher.partyId = rows[0].get<std::string>(1);
  voucher.paidOn = rows[0].get<std::string>(5);
  for (const data::Row& row : rows) {
    if (!voucher.method && !row.isNull(9)) voucher.method = row.get<std::string>(9);
    const Money amount = row.get<std::int64_t>(6);
    // An offset row moves money against its voucher's direction: 1000 in and an offset of 300 make
    // a voucher of 700.
    const bool offset = !row.isNull(3) && row.get<std::string>(3) != row.get<std::string>(2);
    voucher.amount += offset ? -amount : amount;
    if (row.isNull(7)) {
      voucher.advance += amount;
    } else {
      // The amount stays unsigned here; the offset flag tells which way it counts.
      voucher.documents.push_back({row.get<std::string>(7),
                                   row.get<std::optional<std::string>>(8), amount, offset});
    }
  }
  return voucher;
}

// Grouping by key comes before the limit, so count is in vouchers: one voucher spread over three
// receipts takes one place. It ranks by the latest date among its rows.
std::vector<std::string> latestVoucherKeys(data::OperationContext& ctx, const std::string& partyId,
                                           const std::string& direction, int count) {
  std::vector<std::string> keys;
  // Read through the party's index: the unary + keeps the organization's and the
  // direction's terms off the indexes that would walk every receipt of the shop.
  for (const data::Row& row : ctx.db().all(
           std::string(
               "SELECT key FROM (SELECT CASE WHEN p.voucher_no IS NULL THEN 'p:' || p.id "
               "ELSE 'v:' || coalesce(p.voucher_direction, p.direction) || ':' || p.voucher_no "
               "END AS key, p.paid_on, p.created_at FROM payment p WHERE +p.org_id = ?1 AND "
               "p.party_id = ?2 AND p.kind = 'receipt' AND p.reversed_at IS NULL "
               "AND +coalesce(p.voucher_direction, p.direction) = ?3") +
               kNotRefund +
               ") GROUP BY key ORDER BY max(paid_on) DESC, max(created_at) DESC, key DESC "
               "LIMIT ?4",
           ctx.orgId(), partyId, direction, count)) {
    keys.push_back(row.get<std::string>(0));
  }
  return keys;
}

// Paid is the document's standing payments plus its standing credit allocations: a total of 1000
// with 300 and 200 is listed with paid 500. Each sum falls back to 0, since a NULL would make the
// comparison drop a document with no payments. Those paid in full or beyond are left out, oldest
// issue date first.
std::vector<UnpaidDocument> unpaidDocuments(data::OperationContext& ctx, const std::string& partyId,
                                            const std::vector<std::string>& types) {
  std::vector<UnpaidDocument> out;
  // The types travel as one JSON array parameter, so an empty list matches no document.
  for (const data::Row& row : ctx.db().all(
           // Each document's own payments and allocations: the paid view groups every
           // payment of the shop before it can be filtered.
           "SELECT id, type, number, issue_date, total, paid FROM (SELECT d.id, d.type, d.number, "
           "d.issue_date, d.total, d.created_at, "
           "coalesce((SELECT sum(amount) FROM payment WHERE document_id = d.id "
           "AND reversed_at IS NULL), 0) + coalesce((SELECT sum(amount) FROM credit_allocation "
           "WHERE invoice_id = d.id AND reversed_at IS NULL), 0) AS paid "
           "FROM document d "
           "WHERE d.org_id = ?1 AND d.party_id = ?2 AND d.status = 'issued' AND d.deleted_at IS "
           "NULL AND d.type IN (SELECT value FROM json_each(?3))) "
           "WHERE total - paid > 0 ORDER BY issue_date, created_at, id",
           ctx.orgId(), partyId, nlohmann::json(types).dump())) {
    out.push_back({row.get<std::string>(0), row.get<std::string>(1),
                   row.get<std::optional<std::string>>(2), row.get<std::string>(3),
                   row.get<std::int64_t>(4), row.get<std::int64_t>(5)});
  }
  return out;
}

}  // namespace vorn::areas::payments
