#include "areas/documents/numbering.hpp"

#include <algorithm>
#include <array>

#include <sqlite3.h>

#include "areas/documents/doc_kinds.hpp"
#include "data/domain_error.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::documents {

using data::Database;
using data::DomainError;

namespace {

constexpr int kMaxTries = 100000;
constexpr std::size_t kTypedNumberMax = 30;
// A voucher number counts when the head is followed by 1 to 15 digits.
constexpr std::size_t kVoucherDigitsMax = 15;

// The head of a voucher number: what is left once its trailing digits are cut.
std::string voucherHead(std::string_view start) {
  const auto end = start.find_last_not_of("0123456789");
  return std::string(end == std::string_view::npos ? std::string_view() : start.substr(0, end + 1));
}

// The service-work kinds number without a row of their own until one is saved.
std::string_view defaultPrefix(std::string_view kind) {
  if (kind == "pc_build") return "PC";
  if (kind == "repair_job") return "RJ";
  if (kind == "cctv_project") return "CP";
  return {};
}

std::string head(std::string_view prefix, std::string_view series) {
  std::string text(prefix);
  if (series.empty()) return text;
  if (!prefix.empty() && prefix.back() != '-' && prefix.back() != '_' && prefix.back() != '/') {
    text += '-';
  }
  text += series;
  return text;
}

bool isTaken(Database& db, const std::string& orgId, std::string_view kind, const std::string& number) {
  if (findKind(kind) != nullptr) {
    // Any document of the shop, whatever its kind: a number names one document.
    return db.get(
               "SELECT 1 FROM document WHERE org_id = ?1 AND type IN ('invoice', 'sales_return', "
               "'credit_note', 'estimate', 'sale_order', 'purchase', 'purchase_return', "
               "'purchase_order', 'delivery_note') AND number = ?2 LIMIT 1",
               orgId, number)
        .has_value();
  }
  if (kind == "expense") {
    return db.get("SELECT 1 FROM expense WHERE org_id = ?1 AND number = ?2", orgId, number).has_value();
  }
  if (kind == "pc_build") {
    return db.get("SELECT 1 FROM pc_build WHERE org_id = ?1 AND number = ?2", orgId, number).has_value();
  }
  if (kind == "repair_job") {
    return db.get("SELECT 1 FROM repair_job WHERE org_id = ?1 AND number = ?2", orgId, number).has_value();
  }
  if (kind == "cctv_project") {
    return db.get("SELECT 1 FROM cctv_project WHERE org_id = ?1 AND number = ?2", orgId, number)
        .has_value();
  }
  return false;
}

struct Found {
  std::string prefix;
  TakenNumber taken;
};

Found findFree(Database& db, const std::string& orgId, std::string_view kind) {
  auto row = db.get("SELECT prefix, next_seq FROM document_sequence WHERE org_id = ?1 AND doc_type = ?2",
                    orgId, kind);
  std::string prefix;
  std::int64_t seq = 1;
  if (row) {
    prefix = row->get<std::string>(0);
    seq = std::max<std::int64_t>(row->get<std::int64_t>(1), 1);
  } else if (!defaultPrefix(kind).empty()) {
    prefix = defaultPrefix(kind);
  } else {
    throw DomainError("numbering.sequence_missing",
                      "No " + std::string(kind) + " sequence for organisation " + orgId);
  }
  const std::string series = deviceSeries(db);
  for (int tries = 0; tries < kMaxTries; ++tries, ++seq) {
    std::string number = formatDocumentNumber(prefix, series, seq);
    if (!isTaken(db, orgId, kind, number)) return {prefix, {seq, std::move(number)}};
  }
  throw DomainError("numbering.sequence_missing",
                    "No free " + std::string(kind) + " number for organisation " + orgId);
}

// The shop's receipts without a voucher number (a credit note's refund aside), counted once
// per connection and then kept by this connection's TEMP triggers, so that the next voucher
// number does not count them again on every receipt. A write to a document that turns it
// into or out of a credit note, or removes one, changes which refunds count: every figure
// is then dropped and counted again at the next voucher. The table is made last, so that
// where it is the triggers are too.
constexpr const char* kUnnumberedSchema = R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS voucher_unnumbered_insert AFTER INSERT ON main.payment
WHEN NEW.kind = 'receipt' AND NEW.voucher_no IS NULL
BEGIN
  UPDATE voucher_unnumbered SET receipts = receipts + 1 WHERE org_id = NEW.org_id
    AND NOT EXISTS (SELECT 1 FROM main.document d WHERE d.id = NEW.document_id AND d.type = 'credit_note');
END;
CREATE TEMP TRIGGER IF NOT EXISTS voucher_unnumbered_delete AFTER DELETE ON main.payment
WHEN OLD.kind = 'receipt' AND OLD.voucher_no IS NULL
BEGIN
  UPDATE voucher_unnumbered SET receipts = receipts - 1 WHERE org_id = OLD.org_id
    AND NOT EXISTS (SELECT 1 FROM main.document d WHERE d.id = OLD.document_id AND d.type = 'credit_note');
END;
CREATE TEMP TRIGGER IF NOT EXISTS voucher_unnumbered_update
AFTER UPDATE OF org_id, kind, voucher_no, document_id ON main.payment
WHEN (OLD.kind = 'receipt' AND OLD.voucher_no IS NULL) OR (NEW.kind = 'receipt' AND NEW.voucher_no IS NULL)
BEGIN
  UPDATE voucher_unnumbered SET receipts = receipts - 1 WHERE org_id = OLD.org_id
    AND OLD.kind = 'receipt' AND OLD.voucher_no IS NULL
    AND NOT EXISTS (SELECT 1 FROM main.document d WHERE d.id = OLD.document_id AND d.type = 'credit_note');
  UPDATE voucher_unnumbered SET receipts = receipts + 1 WHERE org_id = NEW.org_id
    AND NEW.kind = 'receipt' AND NEW.voucher_no IS NULL
    AND NOT EXISTS (SELECT 1 FROM main.document d WHERE d.id = NEW.document_id AND d.type = 'credit_note');
END;
CREATE TEMP TRIGGER IF NOT EXISTS voucher_unnumbered_credit_insert AFTER INSERT ON main.document
WHEN NEW.type = 'credit_note'
BEGIN
  DELETE FROM voucher_unnumbered;
END;
CREATE TEMP TRIGGER IF NOT EXISTS voucher_unnumbered_credit_update AFTER UPDATE OF id, type ON main.document
WHEN OLD.type = 'credit_note' OR NEW.type = 'credit_note'
BEGIN
  DELETE FROM voucher_unnumbered;
END;
CREATE TEMP TRIGGER IF NOT EXISTS voucher_unnumbered_credit_delete AFTER DELETE ON main.document
WHEN OLD.type = 'credit_note'
BEGIN
  DELETE FROM voucher_unnumbered;
END;
CREATE TEMP TABLE IF NOT EXISTS voucher_unnumbered (
  org_id TEXT PRIMARY KEY NOT NULL,
  receipts INTEGER NOT NULL
);
)sql";

std::int64_t unnumberedReceipts(Database& db, const std::string& orgId) {
  const bool made = sqlite3_table_column_metadata(db.raw(), "temp", "voucher_unnumbered", "receipts", nullptr,
                                                  nullptr, nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!made) {
    db.transaction([&] { db.exec(kUnnumberedSchema); });
  } else if (auto kept = db.get("SELECT receipts FROM temp.voucher_unnumbered WHERE org_id = ?1", orgId)) {
    return kept->get<std::int64_t>(0);
  }
  return db.transaction([&] {
    // Through the index that holds only these receipts: the planner's sampled figures rate
    // the organization's index of every unnumbered payment as good, and that walk reads each.
    const std::int64_t counted =
        db.get("SELECT count(*) FROM payment p INDEXED BY payment_legacy_idx "
               "WHERE p.org_id = ?1 AND p.kind = 'receipt' AND p.voucher_no IS NULL "
               "AND NOT EXISTS (SELECT 1 FROM document d WHERE d.id = p.document_id AND d.type = 'credit_note')",
               orgId)
            ->get<std::int64_t>(0);
    db.run("INSERT OR REPLACE INTO temp.voucher_unnumbered (org_id, receipts) VALUES (?1, ?2)", orgId, counted);
    return counted;
  });
}

std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

bool isValidPrefix(std::string_view prefix) {
  if (prefix.size() > 12) return false;
  return std::all_of(prefix.begin(), prefix.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || data::isDigit(c) || c == '_' || c == '-' ||
           c == '/';
  });
}

std::string formatDocumentNumber(std::string_view prefix, std::string_view series, std::int64_t seq) {
  if (!isValidPrefix(prefix)) {
    throw DomainError("numbering.invalid", "Invalid prefix: " + data::quoted(prefix));
  }
  if (seq < 1) {
    throw DomainError("numbering.invalid", "Sequence must be a positive integer: " + std::to_string(seq));
  }
  return head(prefix, series) + std::to_string(seq);
}

std::string deviceSeries(Database& db) {
  auto row = db.get("SELECT series FROM sync_state WHERE id = 1");
  return row ? row->get<std::optional<std::string>>(0).value_or("") : std::string();
}

TakenNumber nextDocumentNumber(Database& db, const std::string& orgId, std::string_view kind) {
  Found found = findFree(db, orgId, kind);
  db.run(
      "INSERT INTO document_sequence (org_id, doc_type, prefix, next_seq) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (org_id, doc_type) DO UPDATE SET next_seq = excluded.next_seq",
      orgId, kind, found.prefix, found.taken.seq + 1);
  return found.taken;
}

std::string previewDocumentNumber(Database& db, const std::string& orgId, std::string_view kind) {
  return findFree(db, orgId, kind).taken.number;
}

TakenNumber takeTypedNumber(Database& db, const std::string& orgId, std::string_view docType,
                            std::string_view text) {
  const std::string number(data::trimSpace(text));
  if (number.empty()) throw DomainError("numbering.number_required", "Enter a document number");
  if (characters(number) > kTypedNumberMax) {
    throw DomainError("numbering.number_too_long", "The document number is too long");
  }
  if (db.get("SELECT 1 FROM document WHERE org_id = ?1 AND type = ?2 AND number = ?3", orgId, docType, number)) {
    throw DomainError("numbering.number_taken", "The number " + number + " is already used");
  }
  auto row = db.get("SELECT next_seq FROM document_sequence WHERE org_id = ?1 AND doc_type = ?2", orgId, docType);
  return {row ? row->get<std::int64_t>(0) : 0, number};
}

std::string nextVoucherNumber(Database& db, const std::string& orgId, std::string_view direction) {
  const std::string_view kind = direction == "out" ? "payment" : "receipt";
  std::string prefix;
  std::int64_t next = 1;
  if (auto row = db.get("SELECT prefix, next_seq FROM document_sequence WHERE org_id = ?1 AND doc_type = ?2",
                        orgId, kind)) {
    prefix = row->get<std::string>(0);
    next = row->get<std::int64_t>(1);
  } else if (auto voucher = db.get(
                 "SELECT next_seq FROM document_sequence WHERE org_id = ?1 AND doc_type = 'voucher'", orgId)) {
    next = voucher->get<std::int64_t>(0);
  }
  // Vouchers carry the device's series as document numbers do: another device's vouchers
  // have another head, so neither counts the other's numbers nor gives them out again.
  const std::string start = head(prefix, deviceSeries(db));

  std::int64_t highest = 0;
  const std::string headOfStart = voucherHead(start);
  const std::string tailOfStart = start.substr(headOfStart.size());
  // One step of the voucher index for each count of digits after the start, all in one
  // statement. Past the head all is digits and the length is fixed, so the digits starting
  // with the start's own trailing digits lie in one range, and within it text order is
  // number order.
  static const std::string sql = [] {
    std::string text = "SELECT ";
    for (std::size_t digits = 1; digits <= kVoucherDigitsMax; ++digits) {
      if (digits > 1) text += ", ";
      text += "(SELECT " + std::string(kVoucherDigitsSql) +
              " FROM payment WHERE org_id = ?1 AND kind = 'receipt' AND voucher_no IS NOT NULL AND "
              "coalesce(voucher_direction, direction) = ?2 AND " +
              std::string(kVoucherHeadSql) + " = ?3 AND length(voucher_no) = ?4 + " + std::to_string(digits) +
              " AND " + std::string(kVoucherDigitsSql) + " BETWEEN ?5 || '" + std::string(digits, '0') +
              "' AND ?5 || '" + std::string(digits, '9') + "' ORDER BY " + std::string(kVoucherDigitsSql) +
              " DESC LIMIT 1)";
    }
    return text;
  }();
  const data::Row found = *db.get(sql, orgId, direction, headOfStart,
                                   static_cast<std::int64_t>(start.size()), tailOfStart);
  for (int i = 0; i < found.size(); ++i) {
    if (auto digits = found.get<std::optional<std::string>>(i)) {
      highest = std::max<std::int64_t>(highest, std::stoll(digits->substr(tailOfStart.size())));
    }
  }
  // Old receipts without a number are shown numbered by position, so the next number
  // passes them. A credit note's refund carries no voucher number and is no such receipt.
  const std::int64_t unnumbered = unnumberedReceipts(db, orgId);
  return start + std::to_string(std::max({highest + 1, next, unnumbered + 1}));
}

}  // namespace vorn::areas::documents
