// What is left of a source document's lines, and the checks of a conversion's or delivery
// note's source.
#include "areas/documents/source_lines.hpp"

#include "areas/documents/doc_kinds.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using data::DomainError;

// Works out how much of each line of a source document is still left to carry on, and refuses a
// source or a choice of lines that does not fit. linesLeft reads each line with the quantity
// already taken by continuing documents; chosenLines then checks the asked quantities against that
// list. sourceDocument loads the header row whose type and status checkConversionSource and
// checkDeliverySource judge. Nothing here writes: refusals are thrown as DomainError for the
// caller to handle.
std::vector<LineLeft> linesLeft(data::OperationContext& ctx, const std::string& sourceId,
                                std::string_view continuingType, std::string_view alsoType, bool withDrafts) {
  std::vector<LineLeft> lines;
  // A line of 10 continued by issued lines of 3 and 2 and a draft line of 4 has 5 counted, or 9
  // when withDrafts is set. A line that nothing continues sums to NULL, which coalesce turns into
  // 0. Without an alsoType the first type is bound twice, so the IN list matches that type alone.
  for (const data::Row& row : ctx.db().all(
           "SELECT s.id, s.description, s.unit, s.rate, s.service, s.qty, "
           "coalesce((SELECT sum(l.qty) FROM document_line l JOIN document d ON d.id = l.document_id "
           "WHERE l.source_line_id = s.id AND d.type IN (?2, ?3) AND d.deleted_at IS NULL "
           "AND (d.status = 'issued' OR (?4 AND d.status = 'draft'))), 0) "
           "FROM document_line s WHERE s.document_id = ?1 ORDER BY s.line_no",
           sourceId, continuingType, alsoType.empty() ? continuingType : alsoType, withDrafts)) {
    // Filled by position: the columns of the SELECT must stay in the order of LineLeft's fields,
    // with the counted sum last.
    lines.push_back({row.get<std::string>(0), row.get<std::string>(1), row.get<std::optional<std::string>>(2),
                     row.get<std::int64_t>(3), row.get<bool>(4), row.get<std::int64_t>(5),
                     row.get<std::int64_t>(6)});
  }
  return lines;
}

data::Row sourceDocument(data::OperationContext& ctx, const std::string& id) {
  // The status is not filtered, so a draft or void document is still found here; the two source
  // checks are what refuse it.
  auto row = ctx.db().get(
      "SELECT id, type, status, number, party_id, discount_level, discount_kind, discount_value, subtotal, "
      "shipping, adjustment, note, terms, manual_status FROM document WHERE org_id = ?1 AND id = ?2 "
      "AND deleted_at IS NULL",
      ctx.orgId(), id);
  if (!row) throw DomainError("document.not_found", "Document not found");
  return std::move(*row);
}

namespace {

}  // namespace

std::string todayOf(data::OperationContext& ctx) { return data::todayIso(data::FixedClock(ctx.now())); }

std::string_view conversionTarget(std::string_view type) {
  if (type == "estimate" || type == "sale_order") return "invoice";
  if (type == "purchase_order") return "purchase";
  return "";
}

void checkConversionSource(const data::Row& source) {
  const std::string type = source.get<std::string>("type");
  // The kind is judged before the status, so a draft invoice is refused as an invalid source and
  // not as one still to be issued.
  if (conversionTarget(type).empty()) {
    throw DomainError("document.invalid_source",
                      "A " + std::string(kindOf(type).title) + " cannot be turned into another document");
  }
  if (source.get<std::string>("status") != "issued") {
    throw DomainError("document.source_not_issued", "The source document is not issued");
  }
}

void checkDeliverySource(const data::Row& source) {
  if (source.get<std::string>("type") != "invoice") {
    throw DomainError("document.invalid_source", "A delivery note is made from an invoice");
  }
  if (source.get<std::string>("status") != "issued") {
    throw DomainError("document.source_not_issued", "The invoice is not issued");
  }
}

std::map<std::string, data::Quantity> chosenLines(const std::vector<ChosenLine>& asked, const std::vector<LineLeft>& left,
                                                  const std::string& notOnSource, const std::string& exceeds) {
  auto leftOf = [&](const std::string& id) -> const LineLeft* {
    for (const LineLeft& line : left) {
      if (line.lineId == id) return &line;
    }
    return nullptr;
  };
  for (const ChosenLine& a : asked) {
    // Every id is looked up before any quantity is judged, so an unknown line is the refusal told
    // first. The loop below dereferences leftOf without a null check and relies on this pass.
    if (!leftOf(a.sourceLineId)) throw DomainError("document.invalid_source", notOnSource);
  }
  if (asked.empty()) throw DomainError("document.no_lines", "Choose at least one line");
  std::map<std::string, data::Quantity> chosen;
  for (const ChosenLine& a : asked) {
    if (a.qty <= 0) throw DomainError("document.invalid_quantity", "The quantity must be more than 0");
    // Compared with the room still left rather than summed first, so no typed size overflows.
    data::Quantity& taken = chosen[a.sourceLineId];
    // With 5 left, asking 3 and then 3 again for the same line passes the first time (3 against 5)
    // and refuses the second (3 against 5 - 3 = 2).
    if (a.qty > leftOf(a.sourceLineId)->remaining() - taken) throw DomainError("document.exceeds_source", exceeds);
    taken += a.qty;
  }
  return chosen;
}

}  // namespace vorn::areas::documents
