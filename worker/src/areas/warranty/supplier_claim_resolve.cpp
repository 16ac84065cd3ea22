// supplierClaimResolve: the supplier's answer. Repaired and replaced bring a unit back;
// credited brings it back and sends it out again on a purchase return of the claim's own
// purchase, issued in the same transaction; rejected brings it back only when asked.
#include "areas/documents/services.hpp"
#include "areas/inventory/services.hpp"
#include "areas/returns/services.hpp"
#include "areas/warranty/claims.hpp"
#include "areas/warranty/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::warranty {

using data::DomainError;
using Opt = std::optional<std::string>;

namespace {

// Closes an open supplier claim. The claim is read into one struct, the outcome picks the branch,
// and takeBack does the stock and serial work that the branches share. The claim row is updated
// last, with the ids the branch produced. Refusals are thrown as domain errors, and some come
// after stock has been posted, so the whole command has to run in one transaction.
struct SupplierClaim {
  std::string id, supplierId, productId;
  Opt serialText, purchaseId;
  std::int64_t qty = 0;
  data::Money unitCost = 0;
  bool tracksSerials = false;
};

// The claim's quantity back into stock at its cost; a serial-tracked unit registered again
// (a written-off serial number comes back to life). Answers the serial's id.
Opt takeBack(Ctx& ctx, const SupplierClaim& claim, const Opt& serialText, const std::string& on,
             const std::string& note) {
  // A replacement's number wins over the one the claim was sent with. Blank text counts as no
  // number.
  Opt text = serialText ? serialText : claim.serialText;
  if (text && trimmed(*text).empty()) text.reset();
  if (claim.tracksSerials && !text) {
    throw DomainError("supplier_claim.replacement_required", "Type the serial number of the unit that came back");
  }
  // Stock is posted before the serial is registered, so a duplicate serial refused below relies on
  // the transaction to undo this entry.
  inventory::postLotAdjustment(ctx, claim.productId, claim.qty, claim.unitCost, note, {});
  if (!claim.tracksSerials) return std::nullopt;
  inventory::SerialRegistration how;
  how.receivedOn = on;
  how.note = note;
  // If the same number was registered again while the unit was away, the registration is refused
  // rather than counting the unit twice.
  how.refuseDuplicates = true;
  const auto added = inventory::registerSerials(ctx, claim.productId, {*text}, how);
  inventory::checkSerialCounts(ctx, {claim.productId});
  return added.added.empty() ? std::nullopt : Opt(added.added.front());
}

}  // namespace

nlohmann::json supplierClaimResolve(Ctx& ctx, const SupplierClaimResolveArgs& args) {
  auto& db = ctx.db();
  auto row = db.get("SELECT c.supplier_id, c.product_id, c.serial_text, c.purchase_document_id, c.qty, c.unit_cost, "
                    "c.outcome, p.track_serials, c.serial_id FROM supplier_claim c JOIN product p ON p.id = c.product_id "
                    "WHERE c.id = ?1 AND c.org_id = ?2",
                    args.id, ctx.orgId());
  if (!row) throw DomainError("supplier_claim.not_found", "This supplier claim no longer exists");
  if (row->get<std::string>(6) != "open") throw DomainError("supplier_claim.closed", "This claim is already closed");
  // A claim sent with a serial is treated as serial-tracked even if the product's own setting is
  // now off, so the unit does not come back without its number.
  const SupplierClaim claim{args.id,
                            row->get<std::string>(0),
                            row->get<std::string>(1),
                            row->get<Opt>(2),
                            row->get<Opt>(3),
                            row->get<std::int64_t>(4),
                            row->get<std::int64_t>(5),
                            row->get<bool>(7) || !row->isNull(8)};
  const SupplierClaimResolution& how = args.resolution;
  // Without a date the answer is dated today.
  const std::string on = how.on.value_or(inventory::todayOf(ctx));
  const Opt note = how.note && !trimmed(*how.note).empty() ? Opt(trimmed(*how.note)) : std::nullopt;
  const std::string& outcome = how.outcome;
  Opt replacementSerial, returnId;

  if (outcome == "repaired") {
    takeBack(ctx, claim, std::nullopt, on, "Back from supplier: repaired");
  } else if (outcome == "replaced") {
    // For a product without serial numbers this block is skipped, so a number sent along is not
    // stored.
    if (claim.tracksSerials) {
      if (!how.replacementSerial || trimmed(*how.replacementSerial).empty()) {
        throw DomainError("supplier_claim.replacement_required", "Type the replacement's serial number");
      }
      replacementSerial = inventory::foldSerial(*how.replacementSerial);
    }
    takeBack(ctx, claim, replacementSerial, on, "Back from supplier: replaced");
  } else if (outcome == "credited") {
    // Only a purchase of this claim's own supplier, with a line of the product, can carry
    // the credit.
    auto purchaseLine =
        claim.purchaseId
            ? db.get("SELECT l.id FROM document_line l JOIN document d ON d.id = l.document_id "
                     "WHERE d.id = ?1 AND d.type = 'purchase' AND d.status = 'issued' AND d.deleted_at IS NULL "
                     "AND d.party_id = ?2 AND l.product_id = ?3 ORDER BY l.line_no LIMIT 1",
                     *claim.purchaseId, claim.supplierId, claim.productId)
            : std::nullopt;
    if (!purchaseLine) {
      throw DomainError("supplier_claim.purchase_required", "A credit needs the supplier's purchase of this product");
    }
    // The unit must be back in stock before the return can send it out, and the return line needs
    // the serial id that takeBack answers.
    const Opt serialId = takeBack(ctx, claim, std::nullopt, on, "Credit from supplier");
    returns::ReturnedLine line;
    line.sourceLineId = purchaseLine->get<std::string>(0);
    line.qty = claim.qty;
    if (serialId) line.serialIds.push_back(*serialId);
    returnId = returns::createReturnFromSource(ctx, *claim.purchaseId, {line});
    documents::issueDocument(ctx, *returnId);
  } else {
    // The note is checked before any stock moves. Without takeBack the unit stays written off.
    if (!note) throw DomainError("supplier_claim.note_required", "Say why the supplier rejected the claim");
    if (how.takeBack) takeBack(ctx, claim, std::nullopt, on, "Back from supplier: claim rejected");
  }
  // A missing note keeps the notes already on the claim. The id alone is enough here because the
  // read above matched the organisation.
  db.run("UPDATE supplier_claim SET outcome = ?2, outcome_on = ?3, replacement_serial = ?4, return_document_id = ?5, "
         "notes = COALESCE(?6, notes), updated_at = ?7 WHERE id = ?1",
         args.id, outcome, on, replacementSerial, returnId, note, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::warranty
