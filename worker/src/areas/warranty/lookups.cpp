/*
 * Supplies the SQL pieces and row conversions that warranty readers share. A cover query is put
 * together from a column list and joins, and its rows are turned into JSON by column position, so
 * the select list and the converter have to change together. For claims, the filters become
 * optional bound values and one fixed WHERE text handles any combination, since an unset value
 * switches its condition off.
 */
#include "areas/warranty/lookups.hpp"

#include "areas/warranty/claims.hpp"

namespace vorn::areas::warranty {

using nlohmann::json;
using Opt = std::optional<std::string>;

// coverJson reads these by index, 0 for the id up to 23 for the claim count, so a new column
// belongs at the end. Days left is the last covered day minus ?1: an end of 2025-03-10 read on
// 2025-03-08 gives 2, the last day itself 0, and later days are negative.
const char* const kCoverColumns =
    "SELECT c.id, c.kind, c.status, c.document_id, d.number, c.document_line_id, c.build_id, b.number, b.name, "
    "c.product_id, p.name, c.serial_id, s.serial, c.party_id, pa.name, c.start_on, c.end_on, c.period_value, "
    "c.period_unit, CAST(julianday(c.end_on) - julianday(?1) AS INTEGER), "
    "(SELECT w.id FROM warranty_claim w WHERE w.cover_id = c.id AND w.outcome = 'open' LIMIT 1), "
    "(SELECT w.claimed_on FROM warranty_claim w WHERE w.cover_id = c.id AND w.outcome = 'open' LIMIT 1), "
    "(SELECT w.issue FROM warranty_claim w WHERE w.cover_id = c.id AND w.outcome = 'open' LIMIT 1), "
    "(SELECT COUNT(*) FROM warranty_claim w WHERE w.cover_id = c.id) ";

// Build covers have no product and unit covers no build, so those are left joins. The invoice and
// customer are inner joins, and a cover lacking either would drop out of the results.
const char* const kCoverJoins =
    "JOIN document d ON d.id = c.document_id JOIN party pa ON pa.id = c.party_id "
    "LEFT JOIN product p ON p.id = c.product_id LEFT JOIN product_serial s ON s.id = c.serial_id "
    "LEFT JOIN pc_build b ON b.id = c.build_id ";

// Built at program start, with no guaranteed order against globals of other source files, so their
// initializers must not read it.
const std::string kCoverSelect = std::string(kCoverColumns) + "FROM warranty_cover c " + kCoverJoins;

namespace {
json text(const data::Row& row, int i) { return row.isNull(i) ? json(nullptr) : json(row.get<std::string>(i)); }
}  // namespace

json coverJson(const data::Row& row) {
  json openClaim = nullptr;
  // Column 20 is the open claim's id; when it is null there is no open claim, and columns 21 and
  // 22 are not read.
  if (!row.isNull(20)) {
    openClaim = {{"id", row.get<std::string>(20)}, {"claimedOn", row.get<std::string>(21)},
                 {"issue", row.get<std::string>(22)}};
  }
  return {{"id", row.get<std::string>(0)},
          {"kind", row.get<std::string>(1)},
          {"status", row.get<std::string>(2)},
          {"documentId", row.get<std::string>(3)},
          {"documentNumber", text(row, 4)},
          {"lineId", text(row, 5)},
          {"buildId", text(row, 6)},
          {"buildNumber", text(row, 7)},
          {"buildName", text(row, 8)},
          {"productId", text(row, 9)},
          {"productName", text(row, 10)},
          {"serialId", text(row, 11)},
          {"serial", text(row, 12)},
          {"partyId", row.get<std::string>(13)},
          {"partyName", row.get<std::string>(14)},
          {"startOn", row.get<std::string>(15)},
          {"endOn", row.get<std::string>(16)},
          {"periodValue", row.get<std::int64_t>(17)},
          {"periodUnit", row.get<std::string>(18)},
          {"daysLeft", row.get<std::int64_t>(19)},
          {"openClaim", openClaim},
          {"claimCount", row.get<std::int64_t>(23)}};
}

// Without filters all values stay empty and bind as NULL. The organization, ?1, is not among them
// and has to be bound by the reader.
FilterValues filterValues(const std::optional<ClaimFilters>& filters) {
  FilterValues out;
  if (!filters) return out;
  out.buildId = filters->buildId;
  out.serialId = filters->serialId;
  out.partyId = filters->partyId;
  out.productId = filters->productId;
  out.documentId = filters->documentId;
  out.from = filters->from;
  out.to = filters->to;
  // A search of blanks alone counts as no search, so the list is not narrowed to texts containing
  // a space.
  if (!trimmed(filters->search).empty()) out.pattern = containsPattern(filters->search);
  return out;
}

// Starts with FROM, so it follows a column list directly. Left joins keep claims that have no
// product, serial, build or invoice; the search then sees NULL in those columns, and such a claim
// can still match on the others.
const char* const kClaimJoins =
    "FROM warranty_claim w JOIN party pa ON pa.id = w.party_id LEFT JOIN product p ON p.id = w.product_id "
    "LEFT JOIN product_serial s ON s.id = w.serial_id LEFT JOIN pc_build b ON b.id = w.build_id "
    "LEFT JOIN document d ON d.id = w.document_id ";

// Search: ASCII case-insensitive contains over the issue, product, serial number, customer,
// build number and name, and invoice number.
const char* const kClaimFilterSql =
    "w.org_id = ?1 AND (?2 IS NULL OR w.build_id = ?2) "
    "AND (?3 IS NULL OR w.serial_id = ?3 OR w.replacement_serial_id = ?3) AND (?4 IS NULL OR w.party_id = ?4) "
    "AND (?5 IS NULL OR w.product_id = ?5) AND (?6 IS NULL OR w.document_id = ?6) "
    "AND (?7 IS NULL OR w.claimed_on >= ?7) AND (?8 IS NULL OR w.claimed_on <= ?8) "
    "AND (?9 IS NULL OR lower(w.issue) LIKE ?9 ESCAPE '!' OR lower(p.name) LIKE ?9 ESCAPE '!' "
    "OR lower(s.serial) LIKE ?9 ESCAPE '!' OR lower(pa.name) LIKE ?9 ESCAPE '!' OR lower(b.number) LIKE ?9 ESCAPE '!' "
    "OR lower(b.name) LIKE ?9 ESCAPE '!' OR lower(d.number) LIKE ?9 ESCAPE '!') ";

}  // namespace vorn::areas::warranty
