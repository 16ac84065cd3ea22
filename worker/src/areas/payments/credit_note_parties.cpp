// creditNoteParties: the clients that hold issued credit notes, for the list's client filter,
// the one with the newest credit note first.
#include "areas/payments/operations.generated.hpp"

namespace vorn::areas::payments {

nlohmann::json creditNoteParties(Ctx& ctx, const CreditNotePartiesArgs&) {
  nlohmann::json out = nlohmann::json::array();
  for (const data::Row& row : ctx.db().all(
           "SELECT p.id, p.name FROM document d JOIN party p ON p.id = d.party_id "
           "WHERE d.org_id = ?1 AND d.type = 'credit_note' AND d.status = 'issued' AND d.deleted_at IS NULL "
           "GROUP BY p.id ORDER BY max(d.issue_date) DESC, max(d.created_at) DESC, p.id",
           ctx.orgId())) {
    out.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  return out;
}

}  // namespace vorn::areas::payments
