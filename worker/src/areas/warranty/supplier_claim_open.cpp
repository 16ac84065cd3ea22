// supplierClaimOpen: a unit sent back to the supplier under warranty leaves stock while it is
// away (a serial number is written off, other products give the quantity out).
#include "areas/inventory/services.hpp"
#include "areas/warranty/claims.hpp"
#include "areas/warranty/operations.generated.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::warranty {

using data::DomainError;
using Opt = std::optional<std::string>;

// Checks the request, takes the unit or quantity out of stock, then records the claim. On both
// paths the checks here come before the first write.
nlohmann::json supplierClaimOpen(Ctx& ctx, const SupplierClaimOpenArgs& args) {
  auto& db = ctx.db();
  const std::string on = args.on.value_or(inventory::todayOf(ctx));
  // Trimmed before the test, so a text of blanks is refused as empty.
  const std::string issue = trimmed(args.issue);
  if (issue.empty()) throw DomainError("supplier_claim.issue_required", "Describe the fault");
  auto product = db.get("SELECT inventory_enabled, track_serials FROM product WHERE id = ?1 AND org_id = ?2",
                        args.productId, ctx.orgId());
  if (!product) throw DomainError("stock.unknown_product", "This product no longer exists");
  // Opening a claim posts a stock adjustment, so a product that keeps no stock is refused.
  if (!product->get<bool>(0)) throw DomainError("stock.inventory_disabled", "This product keeps no stock");
  auto supplier = db.get("SELECT name FROM party WHERE id = ?1 AND org_id = ?2 AND kind = 'supplier'",
                         args.supplierId, ctx.orgId());
  if (!supplier) throw DomainError("supplier_claim.supplier_required", "Choose the supplier");
  // The purchase is optional, but a given one must be issued and come from the chosen supplier.
  if (args.purchaseDocumentId &&
      !db.get("SELECT 1 FROM document WHERE id = ?1 AND org_id = ?2 AND type = 'purchase' AND status = 'issued' "
              "AND deleted_at IS NULL AND party_id = ?3",
              *args.purchaseDocumentId, ctx.orgId(), args.supplierId)) {
    throw DomainError("supplier_claim.purchase_required", "Choose a purchase from this supplier");
  }
  if (args.customerClaimId &&
      !db.get("SELECT 1 FROM warranty_claim WHERE id = ?1 AND org_id = ?2", *args.customerClaimId, ctx.orgId())) {
    throw DomainError("claim.not_found", "That customer claim no longer exists");
  }
  // Read before the stock is lowered, so the claim keeps the average cost as it stood with the
  // goods still in.
  const data::Money unitCost = inventory::stockPosition(ctx, args.productId).avgCost;
  const std::string note = "Sent to " + supplier->get<std::string>(0) + ": warranty claim";

  Opt serialId, serialText;
  // Quantities are in thousandths, so 1000 is one unit. A product with serials keeps this value,
  // and a quantity in the request is ignored.
  std::int64_t qty = 1000;
  if (product->get<bool>(1)) {
    auto serial = args.serialId ? db.get("SELECT status, serial FROM product_serial WHERE id = ?1 AND org_id = ?2 "
                                         "AND product_id = ?3",
                                         *args.serialId, ctx.orgId(), args.productId)
                                : std::nullopt;
    // A serial left out of the request and one that is not found for this product end in the same
    // error.
    if (!serial) throw DomainError("supplier_claim.serial_required", "Choose the unit sent");
    const std::string status = serial->get<std::string>(0);
    // The write-off below sets the status to void, so the same unit cannot be sent a second time
    // while it is away.
    if (status != "in_stock" && status != "faulty") {
      throw DomainError("supplier_claim.serial_unavailable", "serial " + serial->get<std::string>(1) + " is " + status);
    }
    serialId = args.serialId;
    // The number is copied beside the id, and supplierClaimDetail shows this copy.
    serialText = serial->get<std::string>(1);
    // Written off as serialAction's writeOff does: the serial first, then the unit out.
    db.run("UPDATE product_serial SET status = 'void', updated_at = ?2 WHERE id = ?1", *serialId, ctx.now());
    inventory::postLotAdjustment(ctx, args.productId, -1000, std::nullopt, note, {});
    inventory::serialEvent(ctx, *serialId, "adjusted_out", on, note);
  } else {
    qty = args.qty.value_or(1000);
    // Tested before the sign is turned: a negative quantity would otherwise add stock. A quantity
    // of 2500 takes out 2.5 units.
    if (qty <= 0) throw DomainError("supplier_claim.qty_invalid", "The quantity must be above 0");
    inventory::postLotAdjustment(ctx, args.productId, -qty, std::nullopt, note, {});
  }
  const std::string id = data::newId();
  // Both serial columns are null for a product without serials. The cost stored is the average
  // itself, not multiplied by the quantity.
  db.run("INSERT INTO supplier_claim (id, org_id, supplier_id, product_id, serial_id, serial_text, qty, unit_cost, "
         "purchase_document_id, customer_claim_id, sent_on, issue, outcome, created_at, updated_at) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, 'open', ?13, ?13)",
         id, ctx.orgId(), args.supplierId, args.productId, serialId, serialText, qty, unitCost,
         args.purchaseDocumentId, args.customerClaimId, on, issue, ctx.now());
  return {{"id", id}};
}

}  // namespace vorn::areas::warranty
