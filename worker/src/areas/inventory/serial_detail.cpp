#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"

namespace vorn::areas::inventory {

// A serial with its history in the order written, its product, its latest warranty cover
// and its claims, as stored; null for a serial of another shop or none.
nlohmann::json serialDetail(Ctx& ctx, const Args& args) {
  auto& db = ctx.db();
  const std::string id = textArg(args, "id");
  auto row = db.get(
      "SELECT s.id, s.product_id, s.serial, s.status, s.source, s.source_line_id, s.received_on, s.sold_line_id, "
      "s.sold_on, s.party_id, s.partner_id, s.cctv_project_id, s.created_at, s.updated_at, "
      "pa.name AS party_name, d.id AS sold_document_id, d.number AS sold_document_number, "
      "p.name AS product_name, p.inventory_enabled, p.warranty_value, p.warranty_unit "
      "FROM product_serial s JOIN product p ON p.id = s.product_id LEFT JOIN party pa ON pa.id = s.party_id "
      "LEFT JOIN document_line l ON l.id = s.sold_line_id LEFT JOIN document d ON d.id = l.document_id "
      "WHERE s.org_id = ?1 AND s.id = ?2",
      ctx.orgId(), id);
  if (!row) return nullptr;
  const nlohmann::json raw = row->toJson();
  nlohmann::json history = nlohmann::json::array();
  for (const data::Row& event : db.all(
           "SELECT e.id, e.kind, e.document_id, d.number AS document_number, d.type AS document_type, "
           "e.document_line_id, e.party_id, e.occurred_on, e.note, e.created_at FROM serial_event e "
           "LEFT JOIN document d ON d.id = e.document_id WHERE e.serial_id = ?1 ORDER BY e.rowid",
           id)) {
    const nlohmann::json e = event.toJson();
    history.push_back({{"id", e["id"]},
                       {"kind", e["kind"]},
                       {"documentId", e["document_id"]},
                       {"documentNumber", e["document_number"]},
                       {"documentType", e["document_type"]},
                       {"documentLineId", e["document_line_id"]},
                       {"partyId", e["party_id"]},
                       {"occurredOn", e["occurred_on"]},
                       {"note", e["note"]},
                       {"createdAt", e["created_at"]}});
  }
  nlohmann::json cover = nullptr;
  if (auto found = db.get("SELECT id, kind, document_id, start_on, end_on, period_value, period_unit, status "
                          "FROM warranty_cover WHERE serial_id = ?1 ORDER BY created_at DESC, id DESC LIMIT 1",
                          id)) {
    const nlohmann::json c = found->toJson();
    cover = {{"id", c["id"]},         {"kind", c["kind"]},          {"documentId", c["document_id"]},
             {"startOn", c["start_on"]}, {"endOn", c["end_on"]},      {"periodValue", c["period_value"]},
             {"periodUnit", c["period_unit"]}, {"status", c["status"]}};
  }
  nlohmann::json claims = nlohmann::json::array();
  for (const data::Row& claim : db.all("SELECT id, claimed_on, issue, outcome, outcome_on FROM warranty_claim "
                                       "WHERE serial_id = ?1 ORDER BY claimed_on, created_at, id",
                                       id)) {
    const nlohmann::json c = claim.toJson();
    claims.push_back({{"id", c["id"]},
                      {"claimedOn", c["claimed_on"]},
                      {"issue", c["issue"]},
                      {"outcome", c["outcome"]},
                      {"outcomeOn", c["outcome_on"]}});
  }
  return {{"row",
           {{"id", raw["id"]},
            {"productId", raw["product_id"]},
            {"serial", raw["serial"]},
            {"status", raw["status"]},
            {"source", raw["source"]},
            {"sourceLineId", raw["source_line_id"]},
            {"receivedOn", raw["received_on"]},
            {"soldLineId", raw["sold_line_id"]},
            {"soldOn", raw["sold_on"]},
            {"soldDocumentId", raw["sold_document_id"]},
            {"soldDocumentNumber", raw["sold_document_number"]},
            {"partyId", raw["party_id"]},
            {"partyName", raw["party_name"]},
            {"partnerId", raw["partner_id"]},
            {"cctvProjectId", raw["cctv_project_id"]},
            {"createdAt", raw["created_at"]},
            {"updatedAt", raw["updated_at"]}}},
          {"history", history},
          {"product",
           {{"id", raw["product_id"]},
            {"name", raw["product_name"]},
            {"inventoryEnabled", raw["inventory_enabled"] != 0},
            {"warrantyValue", raw["warranty_value"]},
            {"warrantyUnit", raw["warranty_unit"]}}},
          {"cover", cover},
          {"claims", claims}};
}

}  // namespace vorn::areas::inventory
