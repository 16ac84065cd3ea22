// supplierClaimDetail: one supplier claim with its supplier, product, unit, purchase, the
// customer of the claim that led to it, and the return of a credit.
#include "areas/warranty/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::warranty {

// Reads everything in one query and maps it by position, so the select list and the JSON below
// must stay in step. The customer's name is not on the supplier claim; it is reached through the
// customer claim's party.
nlohmann::json supplierClaimDetail(Ctx& ctx, const SupplierClaimDetailArgs& args) {
  auto row = ctx.db().get(
      "SELECT c.id, c.sent_on, c.issue, c.outcome, c.outcome_on, c.notes, c.qty, c.unit_cost, c.product_id, p.name, "
      "p.track_serials, c.serial_id, c.serial_text, c.supplier_id, su.name, c.purchase_document_id, pd.number, "
      "c.customer_claim_id, cpa.name, c.replacement_serial, c.return_document_id, rd.number, p.unit "
      "FROM supplier_claim c JOIN product p ON p.id = c.product_id JOIN party su ON su.id = c.supplier_id "
      "LEFT JOIN document pd ON pd.id = c.purchase_document_id LEFT JOIN warranty_claim w ON w.id = c.customer_claim_id "
      "LEFT JOIN party cpa ON cpa.id = w.party_id LEFT JOIN document rd ON rd.id = c.return_document_id "
      "WHERE c.id = ?1 AND c.org_id = ?2",
      args.id, ctx.orgId());
  // The query also tests the organization, so another organization's claim is reported as missing.
  if (!row) throw data::DomainError("supplier_claim.not_found", "This supplier claim no longer exists");
  const auto& r = *row;
  // For columns that may be null, such as those of the left joins for purchase, customer and
  // credit return; they reach the page as null.
  auto text = [&](int i) { return r.isNull(i) ? nlohmann::json(nullptr) : nlohmann::json(r.get<std::string>(i)); };
  // The serial shown is the text stored with the claim, not the serial's current record. Quantity
  // stays in thousandths, so 1000 is one unit.
  return {{"id", r.get<std::string>(0)},        {"sentOn", r.get<std::string>(1)},
          {"issue", r.get<std::string>(2)},     {"outcome", r.get<std::string>(3)},
          {"outcomeOn", text(4)},               {"notes", text(5)},
          {"qty", r.get<std::int64_t>(6)},      {"unitCost", r.get<std::int64_t>(7)},
          {"productId", r.get<std::string>(8)}, {"productName", r.get<std::string>(9)},
          {"tracksSerials", r.get<bool>(10)},   {"serialId", text(11)},
          {"serial", text(12)},                 {"supplierId", r.get<std::string>(13)},
          {"supplierName", r.get<std::string>(14)}, {"purchaseId", text(15)},
          {"purchaseNumber", text(16)},         {"customerClaimId", text(17)},
          {"customerName", text(18)},           {"replacementSerial", text(19)},
          {"returnId", text(20)},               {"returnNumber", text(21)},
          {"unit", text(22)}};
}

}  // namespace vorn::areas::warranty
