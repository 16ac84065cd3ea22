// claimDetail: one customer claim with what it names and its history in creation order.
#include "areas/warranty/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::warranty {

nlohmann::json claimDetail(Ctx& ctx, const ClaimDetailArgs& args) {
  auto& db = ctx.db();
  // Only the party is an inner join, so a claim must have its customer row to be found; the other
  // names are left joins and may come back null. Supplier claims are counted in a subquery, since
  // joining them would repeat the claim once for each. The columns are read below by position, 0
  // to 28, so a new one belongs at the end or every later index has to move with it.
  auto row = db.get(
      "SELECT w.id, w.claimed_on, w.issue, w.outcome, w.outcome_on, w.notes, w.override_reason, w.cover_id, "
      "w.cover_end_on, c.status, c.kind, w.product_id, p.name, w.serial_id, s.serial, w.party_id, pa.name, "
      "w.build_id, b.number, b.name, w.document_id, d.number, w.document_line_id, w.replacement_serial_id, rs.serial, "
      "w.replacement_qty, w.return_document_id, r.number, "
      "(SELECT COUNT(*) FROM supplier_claim sc WHERE sc.customer_claim_id = w.id) "
      "FROM warranty_claim w JOIN party pa ON pa.id = w.party_id LEFT JOIN warranty_cover c ON c.id = w.cover_id "
      "LEFT JOIN product p ON p.id = w.product_id LEFT JOIN product_serial s ON s.id = w.serial_id "
      "LEFT JOIN pc_build b ON b.id = w.build_id LEFT JOIN document d ON d.id = w.document_id "
      "LEFT JOIN product_serial rs ON rs.id = w.replacement_serial_id "
      "LEFT JOIN document r ON r.id = w.return_document_id WHERE w.id = ?1 AND w.org_id = ?2",
      args.id, ctx.orgId());
  // A claim of another organization ends here too, because the org is part of the WHERE, so the
  // caller cannot tell it from an id that does not exist.
  if (!row) throw data::DomainError("claim.not_found", "This claim no longer exists");
  // Turns SQL NULL into JSON null and reads anything else as a string. Integer columns such as
  // replacementQty need their own null check.
  auto text = [](const data::Row& r, int i) {
    return r.isNull(i) ? nlohmann::json(nullptr) : nlohmann::json(r.get<std::string>(i));
  };
  nlohmann::json history = nlohmann::json::array();
  // Filters by claim alone, as the row above has already tied the claim to the organization.
  // Events made in the same millisecond share created_at, and rowid then decides their order. A
  // claim without events answers an empty array.
  for (const data::Row& e : db.all("SELECT e.kind, e.occurred_on, e.serial_id, s.serial, e.document_id, d.number, "
                                   "e.note FROM warranty_claim_event e LEFT JOIN product_serial s ON s.id = e.serial_id "
                                   "LEFT JOIN document d ON d.id = e.document_id WHERE e.claim_id = ?1 "
                                   "ORDER BY e.created_at, e.rowid",
                                   args.id)) {
    history.push_back({{"kind", e.get<std::string>(0)},
                       {"occurredOn", e.get<std::string>(1)},
                       {"serialId", text(e, 2)},
                       {"serial", text(e, 3)},
                       {"documentId", text(e, 4)},
                       {"documentNumber", text(e, 5)},
                       {"note", text(e, 6)}});
  }
  const auto& r = *row;
  // The fields read without the helper are expected to hold a value. coverEndOn comes from the
  // claim's own row, so it is there even when no cover is joined, while coverStatus and coverKind
  // are null then.
  return {{"id", r.get<std::string>(0)},
          {"claimedOn", r.get<std::string>(1)},
          {"issue", r.get<std::string>(2)},
          {"outcome", r.get<std::string>(3)},
          {"outcomeOn", text(r, 4)},
          {"notes", text(r, 5)},
          {"overrideReason", text(r, 6)},
          {"coverId", text(r, 7)},
          {"coverEndOn", r.get<std::string>(8)},
          {"coverStatus", text(r, 9)},
          {"coverKind", text(r, 10)},
          {"productId", text(r, 11)},
          {"productName", text(r, 12)},
          {"serialId", text(r, 13)},
          {"serial", text(r, 14)},
          {"partyId", r.get<std::string>(15)},
          {"partyName", r.get<std::string>(16)},
          {"buildId", text(r, 17)},
          {"buildNumber", text(r, 18)},
          {"buildName", text(r, 19)},
          {"documentId", text(r, 20)},
          {"documentNumber", text(r, 21)},
          {"lineId", text(r, 22)},
          {"replacementSerialId", text(r, 23)},
          {"replacementSerial", text(r, 24)},
          {"replacementQty", r.isNull(25) ? nlohmann::json(nullptr) : nlohmann::json(r.get<std::int64_t>(25))},
          {"returnDocumentId", text(r, 26)},
          {"returnNumber", text(r, 27)},
          {"supplierClaims", r.get<std::int64_t>(28)},
          {"history", history}};
}

}  // namespace vorn::areas::warranty
