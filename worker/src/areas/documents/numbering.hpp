// Document numbering: the human numbers of documents, expenses, PC builds, repair jobs and
// CCTV projects (INV12, INV-B12) from the shop's `document_sequence` rows, and the voucher
// numbers of money received and paid. A device that syncs with others numbers with its
// own series (sync_state.series), documents and vouchers alike, so numbers made offline on
// two devices never collide. Numbers are taken inside the caller's transaction on the
// worker thread; a failed operation consumes none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/database.hpp"

namespace vorn::areas::documents {

struct TakenNumber {
  std::int64_t seq = 0;
  std::string number;
};

// The prefix, the series (with "-" between them unless the prefix is empty or ends with
// "-", "_" or "/") and the sequence number: INV12, INV-B12, INV/B12, B12.
std::string formatDocumentNumber(std::string_view prefix, std::string_view series, std::int64_t seq);

// The prefix rule of the numbering rows: up to 12 of A-Z a-z 0-9 - _ /.
bool isValidPrefix(std::string_view prefix);

// This device's series: empty on a device that does not sync and on the shop's main device.
std::string deviceSeries(data::Database& db);

// Takes the next free number of a kind and advances its row.
TakenNumber nextDocumentNumber(data::Database& db, const std::string& orgId, std::string_view kind);
// The number nextDocumentNumber would give now; writes nothing.
std::string previewDocumentNumber(data::Database& db, const std::string& orgId, std::string_view kind);
// A number the user typed for a document kind; the row is not changed.
TakenNumber takeTypedNumber(data::Database& db, const std::string& orgId, std::string_view docType,
                            std::string_view text);
// The next voucher number is the largest of its head (the number without its trailing
// digits) plus one; without this index each new voucher reads every voucher of the shop.
// Head and length lead the index and the trailing digits follow, so for one head and one
// length the largest number is a single step. The digits are an expression of their own
// rather than voucher_no itself, so the planner cannot take the range for one of the
// (org_id, voucher_no) index, which would walk every voucher of the prefix. Made at every
// attach, as the stock line index is.
inline constexpr std::string_view kVoucherHeadSql = "rtrim(voucher_no, '0123456789')";
inline constexpr std::string_view kVoucherDigitsSql =
    "substr(voucher_no, length(rtrim(voucher_no, '0123456789')) + 1)";
inline constexpr std::string_view kVoucherIndexSql =
    "CREATE INDEX IF NOT EXISTS payment_voucher_number_idx ON payment (org_id, "
    "coalesce(voucher_direction, direction), rtrim(voucher_no, '0123456789'), length(voucher_no), "
    "substr(voucher_no, length(rtrim(voucher_no, '0123456789')) + 1)) "
    "WHERE kind = 'receipt' AND voucher_no IS NOT NULL";

// The next voucher number of a direction ("in" receipts, "out" payments); writes nothing.
std::string nextVoucherNumber(data::Database& db, const std::string& orgId, std::string_view direction);

}  // namespace vorn::areas::documents
