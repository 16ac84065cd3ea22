// supplierClaimForm: what the new supplier claim offers for a product: the product, the unit
// chosen, the customer claim it comes from, and up to 50 purchases of the product (the one
// the unit came from first, then the newest).
#include "areas/inventory/services.hpp"
#include "areas/warranty/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::warranty {

// Only the product is required. A serial or customer claim that is not found leaves its part null
// instead of failing, so the form can still open.
nlohmann::json supplierClaimForm(Ctx& ctx, const SupplierClaimFormArgs& args) {
  auto& db = ctx.db();
  auto product = db.get("SELECT id, name, unit, track_serials, inventory_enabled, supplier_id FROM product "
                        "WHERE id = ?1 AND org_id = ?2",
                        args.productId, ctx.orgId());
  if (!product) throw data::DomainError("stock.unknown_product", "This product no longer exists");
  auto text = [](const data::Row& r, int i) {
    return r.isNull(i) ? nlohmann::json(nullptr) : nlohmann::json(r.get<std::string>(i));
  };
  nlohmann::json unit = nullptr;
  // Stays empty when no unit is chosen or the unit has no source line. It then binds as NULL, the
  // first sort key below is NULL for each purchase, and the order falls to the newest.
  std::optional<std::string> fromPurchase;
  if (args.serialId) {
    // The serial must belong to the asked product. The left join keeps a unit whose source line is
    // unknown, just without a purchase to put first.
    if (auto s = db.get("SELECT s.id, s.serial, s.status, l.document_id FROM product_serial s "
                        "LEFT JOIN document_line l ON l.id = s.source_line_id "
                        "WHERE s.id = ?1 AND s.org_id = ?2 AND s.product_id = ?3",
                        *args.serialId, ctx.orgId(), args.productId)) {
      unit = {{"id", s->get<std::string>(0)}, {"serial", s->get<std::string>(1)}, {"status", s->get<std::string>(2)}};
      fromPurchase = s->get<std::optional<std::string>>(3);
    }
  }
  nlohmann::json claim = nullptr;
  if (args.claimId) {
    if (auto w = db.get("SELECT w.id, w.issue, pa.name, w.serial_id FROM warranty_claim w "
                        "JOIN party pa ON pa.id = w.party_id WHERE w.id = ?1 AND w.org_id = ?2",
                        *args.claimId, ctx.orgId())) {
      claim = {{"id", w->get<std::string>(0)}, {"issue", w->get<std::string>(1)},
               {"partyName", w->get<std::string>(2)}, {"serialId", text(*w, 3)}};
    }
  }
  // Created as an array so that a product never purchased gives an empty list, not null.
  nlohmann::json purchases = nlohmann::json::array();
  // The comparison in ORDER BY is 1 for the unit's own purchase and 0 for others, so it leads.
  // Ordering happens before the limit, so that purchase is offered even when 50 newer ones exist.
  // EXISTS lists a purchase once, however many of its lines carry the product.
  for (const data::Row& p : db.all(
           "SELECT d.id, d.number, d.issue_date, d.party_id, pa.name FROM document d JOIN party pa ON pa.id = d.party_id "
           "WHERE d.org_id = ?1 AND d.type = 'purchase' AND d.status = 'issued' AND d.deleted_at IS NULL "
           "AND EXISTS (SELECT 1 FROM document_line l WHERE l.document_id = d.id AND l.product_id = ?2) "
           "ORDER BY d.id = ?3 DESC, d.issue_date DESC, d.id DESC LIMIT 50",
           ctx.orgId(), args.productId, fromPurchase)) {
    purchases.push_back({{"id", p.get<std::string>(0)}, {"number", text(p, 1)}, {"issueDate", p.get<std::string>(2)},
                         {"supplierId", p.get<std::string>(3)}, {"supplierName", p.get<std::string>(4)}});
  }
  // The average cost is read fresh from the stock position; supplierClaimOpen reads it again when
  // the claim is made and does not take it from the form.
  return {{"product",
           {{"id", product->get<std::string>(0)},
            {"name", product->get<std::string>(1)},
            {"unit", text(*product, 2)},
            {"tracksSerials", product->get<bool>(3)},
            {"keepsStock", product->get<bool>(4)},
            {"supplierId", text(*product, 5)},
            {"avgCost", inventory::stockPosition(ctx, args.productId).avgCost}}},
          {"unit", unit},
          {"claim", claim},
          {"purchases", purchases}};
}

}  // namespace vorn::areas::warranty
