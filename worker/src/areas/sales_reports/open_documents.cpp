// What is still owed on each issued invoice or purchase: the one balance the aging report
// and the collections forecast share (credit allocations count as paid in both).
#include "areas/sales_reports/sales_report_parts.hpp"

namespace vorn::areas::sales_reports {

// Works out in the database what is left of each document on the day asOf: its total less payments
// made by then and less credit allocations, leaving out reversed ones. A total of 1000 with 300
// paid and 200 allocated gives 500. Settled and overpaid documents are returned too, with a
// balance of zero or below, so callers must skip them as collectionsReport does.
std::vector<OpenDocument> openDocuments(data::OperationContext& ctx, const std::string& partyKind,
                                        const std::string& asOf, const ReportCall& call) {
  // Payments and allocations are summed in separate subqueries. Joined together, two payments and
  // two allocations would make four rows and count each twice.
  const auto rows = ctx.db().all(
      "SELECT d.id, d.party_id, d.issue_date, d.due_date, d.total "
      "  - COALESCE((SELECT SUM(pay.amount) FROM payment pay WHERE pay.document_id = d.id "
      "      AND pay.reversed_at IS NULL AND pay.paid_on <= ?3), 0) "
      "  - COALESCE((SELECT SUM(ca.amount) FROM credit_allocation ca WHERE ca.invoice_id = d.id "
      "      AND ca.reversed_at IS NULL), 0) AS balance "
      "FROM document d JOIN party p ON p.id = d.party_id "
      "WHERE d.org_id = ?1 AND d.type = ?2 AND d.status = 'issued' AND d.issue_date <= ?3 "
      "  AND p.archived_at IS NULL AND (?4 IS NULL OR d.party_id = ?4) AND (?5 IS NULL OR p.category_id = ?5) "
      "ORDER BY d.issue_date, d.seq, d.created_at, d.id",
      ctx.orgId(), partyKind == "supplier" ? "purchase" : "invoice", asOf, textOrNull(call.filterId("partyId")),
      textOrNull(call.filterId("partyCategoryId")));
  std::vector<OpenDocument> out;
  for (const auto& row : rows) {
    OpenDocument d;
    d.id = row.get<std::string>("id");
    d.partyId = row.get<std::string>("party_id");
    d.issueDate = row.get<std::string>("issue_date");
    // A null due date becomes an empty string, which callers must test before counting days.
    d.dueDate = row.get<std::optional<std::string>>("due_date").value_or("");
    d.balance = row.get<std::int64_t>("balance");
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace vorn::areas::sales_reports
