/*
 * Works out the warranty covers an issued invoice is due from its lines, sold serials and builds,
 * and brings the stored rows to match. Writing and rewriting share one reconcile step that pairs
 * wanted covers with stored ones by kind, line, build and serial; they differ only in whether
 * unmatched active rows are deleted. Returns take another path: each cover of the invoice is
 * judged again from the quantities and serial states stored now, then voided or revived, and its
 * claims follow. Nothing is held between calls, so lines, serials and document status have to be
 * written before these functions run.
 */
#include "areas/warranty/covers.hpp"

#include <cstdio>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "areas/inventory/services.hpp"
#include "areas/warranty/claims.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::warranty {

using Opt = std::optional<std::string>;

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March here, so January and February belong to the year before and a
  // leap day is the last day of its year.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted by 399 to round down: year -1
  // gives era -1 and year 399 of that era, keeping yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March. With March as month 0, (153 * month + 2) / 5 gives the days before it:
  // April 31, May 61. The -3 wraps as unsigned, and the sum still comes out as m - 3.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is what the sum gives for 1970-01-01, so that day becomes 0. For 2024-03-01 the era is
  // 5, yoe 24 and doy 0, so doe is 8766 and the result 730485 + 8766 - 719468 = 19783.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Undoes daysFromCivil step by step through the same March-based year. Day 19783 becomes 739251,
// which is era 5 and day 8766 of it, then year 24, day 0, and so 2024-03-01.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days passed so far are taken out before dividing by 365; without that, days late in
  // the era would land in the following year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted with the year before, so one year is added back for them.
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table, so callers must pass 1 to 12.
unsigned monthDays(std::int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Zero padding keeps years 0 to 9999 at ten characters, so stored dates compare as text in
// calendar order.
std::string dateText(std::int64_t y, unsigned m, unsigned d) {
  char out[16];
  std::snprintf(out, sizeof out, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  return out;
}

void parseDate(const std::string& date, std::int64_t& y, unsigned& m, unsigned& d) {
  int yy = 0;
  unsigned mm = 0, dd = 0;
  // The month range is tested before monthDays uses it as an index. 2024-02-29 passes and
  // 2023-02-29 throws; the outputs are set only after all tests, so a throw leaves them untouched.
  if (date.size() != 10 || std::sscanf(date.c_str(), "%4d-%2u-%2u", &yy, &mm, &dd) != 3 || mm < 1 || mm > 12 ||
      dd < 1 || dd > monthDays(yy, mm)) {
    throw data::DomainError("date.invalid", "not a date: " + date);
  }
  y = yy;
  m = mm;
  d = dd;
}

// A length with its unit as stored. periodEnd knows "days" and "years" by name and counts any
// other unit as months.
struct Period {
  int value = 0;
  std::string unit;
};

// One cover an invoice should have, by what identifies it across edits.
struct WantedCover {
  std::string kind;
  Opt lineId, buildId, productId, serialId;
  Period period;
};

using CoverKey = std::tuple<std::string, Opt, Opt, Opt>;  // kind, line, build, serial

// Product and period stay out of the key, so a line whose product or warranty length was edited
// still finds its old cover and updates it.
CoverKey keyOf(const WantedCover& c) { return {c.kind, c.lineId, c.buildId, c.serialId}; }

// A null value means no own warranty and lets the next source decide. A stored 0 comes back as a
// Period, and so overrides the product's warranty with none.
std::optional<Period> periodOf(const data::Row& row, int value, int unit) {
  if (row.isNull(value)) return std::nullopt;
  return Period{row.get<int>(value), row.get<std::string>(unit)};
}

// Computes the covers from the invoice as stored, without looking at the covers it already has.
// Unit covers come first in line order, then build covers.
std::vector<WantedCover> wantedCovers(data::OperationContext& ctx, const std::string& invoiceId) {
  auto& db = ctx.db();
  std::vector<WantedCover> out;
  for (const data::Row& line : db.all(
           "SELECT l.id, l.product_id, l.qty, l.build_id, p.warranty_value, p.warranty_unit, "
           "bp.warranty_value, bp.warranty_unit, ci.warranty_value, ci.warranty_unit "
           "FROM document_line l JOIN product p ON p.id = l.product_id "
           "LEFT JOIN pc_build_part bp ON bp.id = l.build_part_id "
           "LEFT JOIN cctv_project_item ci ON ci.id = l.cctv_item_id "
           "WHERE l.document_id = ?1 AND l.qty > 0 AND NOT l.service AND p.kind <> 'service' "
           "ORDER BY l.line_no",
           invoiceId)) {
    // A build part's or CCTV item's own warranty wins when set, 0 included.
    Period period{line.get<int>(4), line.get<std::string>(5)};
    // The build part is asked before the CCTV item, and the product's warranty stands only when
    // both are null.
    if (auto own = periodOf(line, 6, 7)) {
      period = *own;
    } else if (auto item = periodOf(line, 8, 9)) {
      period = *item;
    }
    // Tested after the override: a product with 12 months sold as a build part set to 0 gets no
    // cover, while a product with 0 and a part set to 24 does.
    if (period.value <= 0) continue;
    const std::string lineId = line.get<std::string>(0);
    const std::string productId = line.get<std::string>(1);
    // Only serials still sold on this line count, so one that has left the line is not wanted
    // again when the invoice is edited.
    std::int64_t serials = 0;
    for (const data::Row& serial :
         db.all("SELECT id FROM product_serial WHERE sold_line_id = ?1 AND status = 'sold' ORDER BY serial_key, id",
                lineId)) {
      out.push_back({"unit", lineId, std::nullopt, productId, serial.get<std::string>(0), period});
      ++serials;
    }
    // Quantities are in thousandths. A line of 3000 with 2 serials has 3 units, so one cover
    // without a serial stands for the rest; 2000 with 2 serials adds none. A line of 500 without
    // serials still gets one, through the first test.
    if (serials == 0 || line.get<std::int64_t>(2) / 1000 > serials) {
      out.push_back({"unit", lineId, std::nullopt, productId, std::nullopt, period});
    }
  }
  // The IN subquery yields a build once, however many of the invoice's lines belong to it.
  for (const data::Row& build : db.all(
           "SELECT b.id, b.warranty_value, b.warranty_unit FROM pc_build b WHERE b.id IN "
           "(SELECT build_id FROM document_line WHERE document_id = ?1 AND build_id IS NOT NULL) ORDER BY b.number, b.id",
           invoiceId)) {
    const int value = build.get<int>(1);
    if (value <= 0) continue;
    out.push_back({"build", std::nullopt, build.get<std::string>(0), std::nullopt, std::nullopt,
                   {value, build.get<std::string>(2)}});
  }
  return out;
}

// Brings the invoice's covers to what it should have now. A cover already there for the same
// unit keeps its row (an active one takes the new dates); with `dropStale`, active covers no
// longer wanted go.
void syncCovers(data::OperationContext& ctx, const std::string& invoiceId, bool dropStale) {
  auto& db = ctx.db();
  auto doc = db.get("SELECT type, status, issue_date, party_id FROM document WHERE id = ?1 AND org_id = ?2",
                    invoiceId, ctx.orgId());
  // Anything but an issued invoice of this organization is left alone without an error, so a call
  // for a draft changes nothing.
  if (!doc || doc->get<std::string>(0) != "invoice" || doc->get<std::string>(1) != "issued") return;
  const std::string start = doc->get<std::string>(2);
  const std::string partyId = doc->get<std::string>(3);

  struct Existing {
    std::string id;
    std::string status;
  };
  std::vector<std::pair<CoverKey, Existing>> existing;
  for (const data::Row& row : db.all("SELECT id, kind, document_line_id, build_id, serial_id, status "
                                     "FROM warranty_cover WHERE document_id = ?1",
                                     invoiceId)) {
    existing.push_back({{row.get<std::string>(1), row.get<Opt>(2), row.get<Opt>(3), row.get<Opt>(4)},
                        {row.get<std::string>(0), row.get<std::string>(5)}});
  }
  std::set<std::string> kept;
  for (const WantedCover& want : wantedCovers(ctx, invoiceId)) {
    const std::string end = periodEnd(start, want.period.value, want.period.unit);
    const Existing* found = nullptr;
    for (const auto& [key, row] : existing) {
      // A stored row can answer for one wanted cover only, so two wants with equal keys would take
      // two rows.
      if (key == keyOf(want) && !kept.contains(row.id)) {
        found = &row;
        break;
      }
    }
    if (found) {
      kept.insert(found->id);
      // A claimed or void row counts as found but keeps its dates and status. That stops an edit
      // from inserting a fresh active cover beside one that a claim or a return has already moved
      // on.
      if (found->status == "active") {
        db.run("UPDATE warranty_cover SET product_id = ?2, party_id = ?3, start_on = ?4, end_on = ?5, "
               "period_value = ?6, period_unit = ?7, updated_at = ?8 WHERE id = ?1",
               found->id, want.productId, partyId, start, end, want.period.value, want.period.unit, ctx.now());
      }
      continue;
    }
    db.run("INSERT INTO warranty_cover (id, org_id, kind, document_id, document_line_id, build_id, product_id, "
           "serial_id, party_id, start_on, end_on, period_value, period_unit, status, created_at, updated_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, 'active', ?14, ?14)",
           data::newId(), ctx.orgId(), want.kind, invoiceId, want.lineId, want.buildId, want.productId,
           want.serialId, partyId, start, end, want.period.value, want.period.unit, ctx.now());
  }
  if (!dropStale) return;
  for (const auto& [key, row] : existing) {
    // Claimed and void rows stay even when their line is gone from the invoice; only untouched
    // active covers are removed.
    if (row.status == "active" && !kept.contains(row.id)) {
      db.run("DELETE FROM warranty_cover WHERE id = ?1", row.id);
    }
  }
}

// What of a line the issued sales returns took back.
std::int64_t returnedQty(data::Database& db, const std::string& lineId) {
  // An aggregate without GROUP BY gives exactly one row, so the result can be read unchecked, and
  // COALESCE turns no returns into 0. Counting only issued returns is what makes voiding one lower
  // the sum.
  return db.get("SELECT COALESCE(SUM(r.qty), 0) FROM document_line r JOIN document d ON d.id = r.document_id "
                "WHERE r.source_line_id = ?1 AND d.type = 'sales_return' AND d.status = 'issued' "
                "AND d.deleted_at IS NULL",
                lineId)
      ->get<std::int64_t>(0);
}

struct CoverState {
  std::string id, kind, status;
  Opt lineId, buildId, serialId;
};

// Judges the cover from what is stored now, not from one particular return, so several partial
// returns add up and a voided one drops out.
bool isReturned(data::Database& db, const std::string& invoiceId, const CoverState& cover) {
  if (cover.kind == "build") {
    // A build is returned only when each of its lines on the invoice is fully taken back. The flag
    // keeps a build with no lines left there from passing as returned.
    bool any = false;
    for (const data::Row& line :
         db.all("SELECT id, qty FROM document_line WHERE document_id = ?1 AND build_id = ?2", invoiceId,
                *cover.buildId)) {
      any = true;
      if (returnedQty(db, line.get<std::string>(0)) < line.get<std::int64_t>(1)) return false;
    }
    return any;
  }
  if (!cover.lineId) return false;
  if (cover.serialId) {
    // A serial counts as returned unless it is still sold on this very line; one resold on another
    // line is returned here.
    return !db.get("SELECT 1 FROM product_serial WHERE id = ?1 AND status = 'sold' AND sold_line_id = ?2",
                   *cover.serialId, *cover.lineId);
  }
  auto line = db.get("SELECT qty FROM document_line WHERE id = ?1", *cover.lineId);
  // A cover without a serial speaks for the whole line: with 3000 sold, returning 2000 keeps it
  // and returning 3000 ends it. A line that no longer exists counts as not returned.
  return line && returnedQty(db, *cover.lineId) >= line->get<std::int64_t>(0);
}

// Whether a sales return of the invoice (issued once, whatever it is now) took this unit
// back: only such covers were made void by a return and may come back to life.
bool takenBackByReturn(data::Database& db, const std::string& invoiceId, const CoverState& cover) {
  // Shared start of three queries, with ?1 the invoice. Voided returns have to match as well: when
  // a return is voided its covers are revived after its status has changed, and a test for issued
  // returns would miss it.
  const std::string returns =
      "SELECT r.id FROM document_line r JOIN document d ON d.id = r.document_id "
      "WHERE d.type = 'sales_return' AND d.status <> 'draft' AND d.source_document_id = ?1 ";
  if (cover.kind == "build") {
    return db.get(returns + "AND r.source_line_id IN (SELECT id FROM document_line WHERE document_id = ?1 "
                            "AND build_id = ?2) LIMIT 1",
                  invoiceId, *cover.buildId)
        .has_value();
  }
  if (!cover.lineId) return false;
  if (cover.serialId) {
    // The return line must list this serial, because another serial of the same invoice line may
    // be the one that came back.
    return db.get(returns + "AND r.source_line_id = ?2 AND EXISTS (SELECT 1 FROM document_line_serial s "
                            "WHERE s.line_id = r.id AND s.serial_id = ?3) LIMIT 1",
                  invoiceId, *cover.lineId, *cover.serialId)
        .has_value();
  }
  return db.get(returns + "AND r.source_line_id = ?2 LIMIT 1", invoiceId, *cover.lineId).has_value();
}

}  // namespace

std::string periodEnd(const std::string& start, int value, const std::string& unit) {
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  parseDate(start, y, m, d);
  if (unit == "days") {
    std::int64_t yy = 0;
    unsigned mm = 0, dd = 0;
    // Going through day numbers carries over month and year ends: 2024-02-20 plus 10 days is
    // 2024-03-01.
    civilFromDays(daysFromCivil(y, m, d) + value, yy, mm, dd);
    return dateText(yy, mm, dd);
  }
  const std::int64_t months = unit == "years" ? std::int64_t{value} * 12 : value;
  // Months are counted from 0 so that December does not spill into the next year. 2024-01-31 plus
  // 1 month is 24288 + 0 + 1 = 24289, giving year 2024 and month 2, and day 31 is cut to 29.
  const std::int64_t index = y * 12 + (m - 1) + months;
  const std::int64_t ny = index / 12;
  const unsigned nm = static_cast<unsigned>(index % 12) + 1;
  return dateText(ny, nm, std::min(d, monthDays(ny, nm)));
}

void writeInvoiceCovers(data::OperationContext& ctx, const std::string& invoiceId) {
  syncCovers(ctx, invoiceId, false);
}

void rewriteInvoiceCovers(data::OperationContext& ctx, const std::string& invoiceId) {
  syncCovers(ctx, invoiceId, true);
}

void voidInvoiceCovers(data::OperationContext& ctx, const std::string& invoiceId) {
  // Claimed covers keep their status, so a claim in progress outlives the voided invoice.
  ctx.db().run("UPDATE warranty_cover SET status = 'void', updated_at = ?2 WHERE document_id = ?1 AND status = 'active'",
               invoiceId, ctx.now());
}

void moveCoversForReturn(data::OperationContext& ctx, const std::string& returnId, bool returnVoided) {
  auto& db = ctx.db();
  auto ret = db.get("SELECT source_document_id FROM document WHERE id = ?1 AND type = 'sales_return'", returnId);
  if (!ret || ret->isNull(0)) return;
  const std::string invoiceId = ret->get<std::string>(0);
  auto invoice = db.get("SELECT status FROM document WHERE id = ?1 AND type = 'invoice'", invoiceId);
  if (!invoice) return;
  // Covers may be voided whatever the invoice's status, but are revived only while it is issued;
  // otherwise voiding a return would bring back covers of a voided invoice.
  const bool invoiceLive = invoice->get<std::string>(0) == "issued";
  const std::string today = inventory::todayOf(ctx);

  std::vector<CoverState> covers;
  for (const data::Row& row : db.all("SELECT id, kind, status, document_line_id, build_id, serial_id "
                                     "FROM warranty_cover WHERE document_id = ?1 ORDER BY created_at, id",
                                     invoiceId)) {
    covers.push_back({row.get<std::string>(0), row.get<std::string>(1), row.get<std::string>(2), row.get<Opt>(3),
                      row.get<Opt>(4), row.get<Opt>(5)});
  }
  for (const CoverState& cover : covers) {
    // All the invoice's covers are judged, not just those on this return, so a return edited down
    // to fewer units frees the covers it no longer takes.
    const bool returned = isReturned(db, invoiceId, cover);
    if (returned && cover.status != "void") {
      // A return being voided refunds nothing, even if other returns still hold the unit. When one
      // does refund a claim, its id is stored on the claim, and the reopening below finds the
      // claim by it.
      if (!returnVoided) {
        for (const data::Row& claim :
             db.all("SELECT id FROM warranty_claim WHERE cover_id = ?1 AND outcome = 'open'", cover.id)) {
          const std::string claimId = claim.get<std::string>(0);
          db.run("UPDATE warranty_claim SET outcome = 'refunded', outcome_on = ?2, return_document_id = ?3, "
                 "updated_at = ?4 WHERE id = ?1",
                 claimId, today, returnId, ctx.now());
          claimEvent(ctx, claimId, "refunded", today, std::nullopt, returnId, "The unit was returned");
        }
      }
      db.run("UPDATE warranty_cover SET status = 'void', updated_at = ?2 WHERE id = ?1", cover.id, ctx.now());
    } else if (!returned && cover.status == "void" && invoiceLive && takenBackByReturn(db, invoiceId, cover)) {
      db.run("UPDATE warranty_cover SET status = 'active', updated_at = ?2 WHERE id = ?1", cover.id, ctx.now());
    }
  }
  if (!returnVoided) return;
  // Runs after the covers are settled: a cover claimed before the return is void by now unless the
  // loop above made it active, and only an active one goes back to claimed. If another return
  // still holds the unit, the claim reopens but the cover stays void.
  for (const data::Row& claim : db.all("SELECT id, cover_id FROM warranty_claim WHERE return_document_id = ?1 "
                                       "AND outcome = 'refunded' ORDER BY created_at, id",
                                       returnId)) {
    const std::string claimId = claim.get<std::string>(0);
    db.run("UPDATE warranty_claim SET outcome = 'open', outcome_on = NULL, return_document_id = NULL, "
           "updated_at = ?2 WHERE id = ?1",
           claimId, ctx.now());
    claimEvent(ctx, claimId, "reopened", today, std::nullopt, returnId, "The return was cancelled");
    if (auto coverId = claim.get<Opt>(1)) {
      db.run("UPDATE warranty_cover SET status = 'claimed', updated_at = ?2 WHERE id = ?1 AND status = 'active'",
             *coverId, ctx.now());
    }
  }
}

}  // namespace vorn::areas::warranty
