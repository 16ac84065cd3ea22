// The kinds the return form edits and the checks of its lines against their source.
#include "areas/returns/return_rules.hpp"

#include <set>
#include <stdexcept>

#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::returns {

using data::DomainError;
using data::Quantity;

namespace {

// Each row reads {kind, source type, type}. formKind looks up by the first column and
// formKindOfType by the third, and both hand out the address of a row here, so two kinds can be
// compared by pointer. The source type cannot pick a row: sales and delivery_note both have
// "invoice".
constexpr FormKind kFormKinds[] = {
    {"sales", "invoice", "sales_return"},
    {"purchase", "purchase", "purchase_return"},
    {"delivery_note", "invoice", "delivery_note"},
};

bool isDelivery(const FormKind& kind) { return kind.type == "delivery_note"; }

}  // namespace

const FormKind& formKind(std::string_view kind) {
  for (const FormKind& k : kFormKinds) {
    if (k.kind == kind) return k;
  }
  throw std::invalid_argument("Unknown return kind " + std::string(kind));
}

const FormKind* formKindOfType(std::string_view type) {
  for (const FormKind& k : kFormKinds) {
    if (k.type == type) return &k;
  }
  return nullptr;
}

StoredForm storedForm(data::OperationContext& ctx, const std::string& id, const FormKind* expected) {
  auto row = ctx.db().get(
      "SELECT type, status, party_id, source_document_id, version FROM document "
      "WHERE org_id = ?1 AND id = ?2 AND deleted_at IS NULL",
      ctx.orgId(), id);
  // An unmatched row leaves `kind` null, and the test below asks for that first, so `row` is read
  // only when it exists. The `expected` test compares addresses, which holds as long as both
  // pointers come from kFormKinds; a copied FormKind would be refused as another kind.
  const FormKind* kind = row ? formKindOfType(row->get<std::string>(0)) : nullptr;
  // A delivery note typed by hand has no source: it is the document editor's, not this form's.
  if (!kind || row->isNull(3) || (expected && expected != kind)) {
    throw DomainError("document.not_found", "This document no longer exists.");
  }
  return {kind, id, row->get<std::string>(1), row->get<std::string>(2), row->get<std::string>(3),
          row->get<std::int64_t>(4)};
}

std::map<std::string, LineLimit> lineLimits(data::OperationContext& ctx, const FormKind& kind,
                                            const std::string& sourceId, const std::string* self) {
  // Returns count once issued; delivery notes hold their quantities from the draft on, as
  // the delivery chooser counts them.
  const std::string counted = isDelivery(kind) ? "d.status IN ('draft', 'issued')" : "d.status = 'issued'";
  std::map<std::string, LineLimit> limits;
  // The inner sum adds up what other documents took from each source line through source_line_id.
  // `IS NOT ?3` matters when `self` is null: every id differs from NULL under IS NOT, while `<>`
  // would yield NULL and count nothing as taken.
  for (const data::Row& row : ctx.db().all(
           "SELECT s.id, s.qty, (SELECT coalesce(sum(l.qty), 0) FROM document_line l "
           "JOIN document d ON d.id = l.document_id WHERE l.source_line_id = s.id AND d.type = ?2 AND " +
               counted + " AND d.deleted_at IS NULL AND d.id IS NOT ?3) "
               "FROM document_line s WHERE s.document_id = ?1",
           sourceId, std::string(kind.type),
           self ? data::Param(std::string_view(*self)) : data::Param(nullptr))) {
    const Quantity sold = row.get<std::int64_t>(1);
    const Quantity taken = row.get<std::int64_t>(2);
    // The rest is held at 0 and never goes negative. Sold 5000 with 2000 taken leaves 3000; sold
    // 5000 with 6000 taken leaves 0, so any further quantity is refused.
    limits[row.get<std::string>(0)] = {sold, sold > taken ? sold - taken : 0};
  }
  return limits;
}

std::set<std::string> serialLines(data::OperationContext& ctx, const std::string& sourceId) {
  std::set<std::string> lines;
  // A source line without linked serial numbers is absent from the set, which checkFormLines takes
  // to mean that the line accepts none.
  for (const data::Row& row :
       ctx.db().all("SELECT DISTINCT s.id FROM document_line s JOIN document_line_serial ls ON ls.line_id = s.id "
                    "WHERE s.document_id = ?1",
                    sourceId)) {
    lines.insert(row.get<std::string>(0));
  }
  return lines;
}

std::vector<std::pair<std::string, std::string>> returnableSerials(data::OperationContext& ctx, const FormKind& kind,
                                                                   const std::string& sourceLineId,
                                                                   const std::string* self) {
  // For a purchase return the unit's status decides. For a sale the unit must also still point to
  // this very line: one sold again later on another line has a different sold_line_id and is left
  // out here.
  const std::string standing = kind.type == "purchase_return" ? "s.status IN ('in_stock', 'faulty')"
                                                              : "s.status = 'sold' AND s.sold_line_id = ?1";
  std::vector<std::pair<std::string, std::string>> serials;
  // The OR branch keeps the units that `self` already holds on this source line, whatever their
  // status is now, so a saved draft can be saved again. With a null `self`, `document_id = NULL`
  // matches no row and only the status test counts.
  for (const data::Row& row : ctx.db().all(
           "SELECT s.id, s.serial FROM document_line_serial ls JOIN product_serial s ON s.id = ls.serial_id "
           "WHERE ls.line_id = ?1 AND (" +
               standing +
               " OR s.id IN (SELECT rs.serial_id FROM document_line_serial rs JOIN document_line r ON r.id = rs.line_id "
               "WHERE r.document_id = ?2 AND r.source_line_id = ?1)) "
               "ORDER BY s.serial_key, s.id",
           sourceLineId, self ? data::Param(std::string_view(*self)) : data::Param(nullptr))) {
    serials.emplace_back(row.get<std::string>(0), row.get<std::string>(1));
  }
  return serials;
}

void checkFormLines(data::OperationContext& ctx, const FormKind& kind, const std::string& sourceId,
                    const documents::DraftInput& input, const std::string* self) {
  // Absent lines count as an empty list, so a save without them is refused just like one with
  // none.
  const std::vector<documents::DraftInputLine> lines = input.lines.value_or(std::vector<documents::DraftInputLine>{});
  const bool delivery = isDelivery(kind);
  if (lines.empty()) {
    if (delivery) throw DomainError("document.no_lines", "A document needs at least one line");
    throw DomainError("return.no_lines", "Choose at least one item to return.");
  }
  const std::map<std::string, LineLimit> limits = lineLimits(ctx, kind, sourceId, self);
  // Quantities are added up per source line before the limit is tested. With 3000 left, two lines
  // of 2000 would each pass alone, but their sum of 4000 is refused.
  std::map<std::string, Quantity> asked;
  std::map<std::string, std::vector<std::string>> serials;
  for (const documents::DraftInputLine& line : lines) {
    // This also guards the limits.at() lookup further down, which would throw std::out_of_range
    // for an id that is not a line of the source.
    if (!line.sourceLineId || !limits.contains(*line.sourceLineId)) {
      if (delivery) throw DomainError("document.invalid_source", "The line does not belong to this invoice");
      throw DomainError("return.unknown_line", "The item does not belong to this document.");
    }
    // Refused before the sum is made: a line of -1000 would otherwise offset part of another line
    // and bring the total back under the limit.
    if (line.qty <= 0) {
      if (delivery) throw DomainError("document.invalid_quantity", "Enter a quantity above 0");
      throw DomainError("return.invalid_qty", "Return quantity must be greater than 0");
    }
    asked[*line.sourceLineId] += line.qty;
    for (const std::string& id : line.serialIds.value_or(std::vector<std::string>{}))
      serials[*line.sourceLineId].push_back(id);
  }
  for (const auto& [lineId, qty] : asked) {
    if (qty > limits.at(lineId).limit) {
      if (delivery) throw DomainError("document.exceeds_source", "More than is left on the invoice");
      throw DomainError("return.exceeds_sold", "You cannot return more than the original quantity.");
    }
  }
  // Delivery notes leave here, so the serial number checks below apply to sales and purchase
  // returns alone.
  if (delivery) return;
  // The limits above count what issued returns of the kind took, as issuing checks it: the
  // return's own count is not asked again.

  const std::set<std::string> tracked = serialLines(ctx, sourceId);
  for (const auto& [lineId, qty] : asked) {
    // operator[] adds an empty list for a source line that was given no serial numbers, so both
    // cases below can read `given`.
    const std::vector<std::string>& given = serials[lineId];
    if (!tracked.contains(lineId)) {
      if (!given.empty()) {
        throw DomainError("serial.not_sold_on_line", "This serial number was not sold on the returned line");
      }
      continue;
    }
    // Allowed units are read per source line, since a unit of one line may not be returned on
    // another line of the same document.
    std::set<std::string> allowed;
    for (const auto& [id, label] : returnableSerials(ctx, kind, lineId, self)) allowed.insert(id);
    // The set drops repeats; comparing its size with that of `given` is what reveals a serial
    // number sent twice.
    const std::set<std::string> distinct(given.begin(), given.end());
    for (const std::string& id : distinct) {
      if (!allowed.contains(id)) {
        throw DomainError("serial.not_sold_on_line", "This serial number was not sold on the returned line");
      }
    }
    // Quantities are in thousandths, so one unit is 1000. A quantity of 2000 needs exactly two
    // different ids; 1500 fails as no whole number of units; ids {a, a} for 2000 fail because only
    // one is distinct.
    if (qty % 1000 != 0 || static_cast<Quantity>(distinct.size()) * 1000 != qty || distinct.size() != given.size()) {
      throw DomainError("return.serial_required", "Choose the serial number of each returned unit.");
    }
  }
}

// The clock is fixed at the operation's own instant, so repeated calls within one operation give
// the same day even across midnight.
std::string todayOf(data::OperationContext& ctx) { return data::todayIso(data::FixedClock(ctx.now())); }

documents::DraftInput formInput(data::OperationContext& ctx, const StoredForm& form,
                                const documents::DraftInput& input) {
  documents::DraftInput saved = input;
  // These three fields are overwritten before the check, so whatever the page sent in them has no
  // effect on what is checked or saved.
  saved.type = std::string(form.kind->type);
  saved.partyId = form.partyId;
  saved.sourceDocumentId = form.sourceId;
  // Passing the form's own id keeps its stored quantities from counting against it: a drafted
  // delivery note would otherwise use up the limit it is being saved under.
  checkFormLines(ctx, *form.kind, form.sourceId, saved, &form.id);
  return saved;
}

data::Money shareOf(data::Money amount, std::int64_t part, std::int64_t whole) {
  // Tested first because it would be the divisor. Otherwise an amount of 1000 with part 2000 of
  // 3000 gives 666.67, rounded to 667.
  if (whole == 0) return 0;
  return data::mulDiv(amount, part, whole);
}

}  // namespace vorn::areas::returns
