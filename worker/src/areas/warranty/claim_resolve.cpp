// claimResolve: an open claim closed as repaired, rejected, refunded through a sales return,
// or replaced (a serial unit swapped on the sold line, or units given out again).
#include "areas/inventory/services.hpp"
#include "areas/warranty/claims.hpp"
#include "areas/warranty/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::warranty {

using data::DomainError;
using Opt = std::optional<std::string>;

namespace {

// claimResolve fills this by position, so the order of the fields must stay in step with the
// initialiser there.
struct Claim {
  std::string id;
  Opt buildId, documentId, lineId, coverId, productId, serialId;
  std::string partyId;
};

// The sales return must be issued, made from the claim's invoice for its customer, and take
// this unit back.
void checkRefundReturn(data::Database& db, const std::string& orgId, const Claim& claim, const Opt& returnId) {
  auto mismatch = [] { return DomainError("claim.return_mismatch", "That return does not take back this unit"); };
  // The claim needs an invoice of its own, since the return is matched against the document it was
  // made from.
  if (!returnId || !claim.documentId) throw mismatch();
  if (!db.get("SELECT 1 FROM document WHERE id = ?1 AND org_id = ?2 AND type = 'sales_return' AND status = 'issued' "
              "AND deleted_at IS NULL AND source_document_id = ?3 AND party_id = ?4",
              *returnId, orgId, *claim.documentId, claim.partyId)) {
    throw mismatch();
  }
  // Stays false for a claim with neither a sold line nor a build, which therefore cannot be
  // refunded.
  bool takesIt = false;
  if (claim.lineId) {
    // The sold line decides when there is one, even if the claim also names a build.
    takesIt = db.get("SELECT 1 FROM document_line WHERE document_id = ?1 AND source_line_id = ?2", *returnId,
                     *claim.lineId)
                  .has_value();
  } else if (claim.buildId) {
    // A claim on a whole build has no line to match, so one returned line that leads back to a
    // sold line of that build is enough.
    takesIt = db.get("SELECT 1 FROM document_line r JOIN document_line s ON s.id = r.source_line_id "
                     "WHERE r.document_id = ?1 AND s.build_id = ?2",
                     *returnId, *claim.buildId)
                  .has_value();
  }
  if (!takesIt) throw mismatch();
}

// Holds one of two results: a serial with qty 0 for a swapped unit, or a qty above 0 without a
// serial for units given out by count. Left at its defaults, it makes claimResolve store nulls for
// the other outcomes.
struct Replacement {
  Opt serialId;
  std::int64_t qty = 0;
  Opt movementId;
};

// Works in two ways. A unit with a serial number is swapped for another on the same sold line;
// without one, a quantity is given out of stock. In both, the checks made here come before the
// first write. Quantities are in thousandths, so 1000 is one unit.
Replacement replaceUnit(Ctx& ctx, const Claim& claim, const ClaimResolution& how, const std::string& on) {
  auto& db = ctx.db();
  if (!claim.productId || !claim.lineId) {
    throw DomainError("claim.replace_needs_unit", "Only a sold unit can be replaced");
  }
  // A cover of another kind than a single unit cannot be replaced. With no cover found, the sold
  // line alone decides.
  auto cover = claim.coverId ? db.get("SELECT kind, serial_id FROM warranty_cover WHERE id = ?1", *claim.coverId)
                             : std::nullopt;
  if (cover && cover->get<std::string>(0) != "unit") {
    throw DomainError("claim.replace_needs_unit", "Only a sold unit can be replaced");
  }
  // The joins make a line of an unissued or deleted document count as missing.
  auto line = db.get("SELECT l.qty, p.inventory_enabled, p.name FROM document_line l "
                     "JOIN document d ON d.id = l.document_id AND d.status = 'issued' AND d.deleted_at IS NULL "
                     "JOIN product p ON p.id = ?2 WHERE l.id = ?1",
                     *claim.lineId, *claim.productId);
  if (!line) throw DomainError("claim.cover_void", "The sold line of this claim no longer exists");
  const bool keepsStock = line->get<bool>(1);
  // The cover names the unit the customer holds now, which differs from the claimed one after an
  // earlier replacement. The claim's own serial serves only when there is no cover.
  const Opt oldSerial = cover ? cover->get<Opt>(1) : claim.serialId;
  Replacement out;
  const std::string& productId = *claim.productId;

  if (oldSerial) {
    if (!how.replacementSerialId) {
      throw DomainError("claim.replacement_required", "Choose the serial number given in its place");
    }
    const std::string& newSerial = *how.replacementSerialId;
    auto serial = db.get("SELECT product_id, status, serial FROM product_serial WHERE id = ?1 AND org_id = ?2",
                         newSerial, ctx.orgId());
    if (!serial) throw DomainError("serial.unavailable", "That serial number is not in stock");
    if (serial->get<std::string>(0) != productId) {
      throw DomainError("serial.wrong_product", "That serial number is of another product");
    }
    // Besides being of the same product, the new unit must be in stock, so one already sold or
    // faulty is refused.
    if (serial->get<std::string>(1) != "in_stock") {
      throw DomainError("serial.unavailable", "serial " + serial->get<std::string>(2) + " is not in stock");
    }
    const std::string& documentId = *claim.documentId;
    if (keepsStock) {
      // The faulty unit comes back at the product's average cost, read before this posting changes
      // the stock. With 5000 in stock, the receipt makes 6000, the replacement going out 5000, and
      // a write-off of the old unit 4000.
      const auto cost = inventory::stockPosition(ctx, productId).avgCost;
      inventory::postLotAdjustment(ctx, productId, 1000, cost, "Warranty claim: faulty unit received back", {});
    }
    // The faulty unit leaves the line; the replacement is sold on it in its place.
    db.run("UPDATE product_serial SET status = 'faulty', sold_line_id = NULL, sold_on = NULL, party_id = NULL, "
           "updated_at = ?2 WHERE id = ?1",
           *oldSerial, ctx.now());
    // The old link goes and the new one comes in further down, so the line keeps as many serials
    // as before.
    db.run("DELETE FROM document_line_serial WHERE line_id = ?1 AND serial_id = ?2", *claim.lineId, *oldSerial);
    inventory::serialEvent(ctx, *oldSerial, "faulty", on, "Warranty claim: replaced", documentId, *claim.lineId,
                           claim.partyId);
    // The replacement takes over the same line and customer, but its sale date is the day of the
    // swap.
    db.run("UPDATE product_serial SET status = 'sold', sold_line_id = ?2, sold_on = ?3, party_id = ?4, "
           "updated_at = ?5 WHERE id = ?1",
           newSerial, *claim.lineId, on, claim.partyId, ctx.now());
    db.run("INSERT OR IGNORE INTO document_line_serial (line_id, serial_id) VALUES (?1, ?2)", *claim.lineId,
           newSerial);
    inventory::serialEvent(ctx, newSerial, "sold", on, "Warranty replacement", documentId, *claim.lineId,
                           claim.partyId);
    // Only this outgoing movement is kept for the claim; the receipt and the write-off are posted
    // without noting their ids.
    if (keepsStock) {
      out.movementId = inventory::postLotAdjustment(ctx, productId, -1000, std::nullopt, "Warranty replacement", {});
    }
    // Without a write-off the old unit stays as 'faulty' and its received quantity remains in
    // stock.
    if (how.writeOffOld) {
      db.run("UPDATE product_serial SET status = 'void', updated_at = ?2 WHERE id = ?1", *oldSerial, ctx.now());
      if (keepsStock) {
        inventory::postLotAdjustment(ctx, productId, -1000, std::nullopt, "Warranty claim: faulty unit written off",
                                     {});
      }
      inventory::serialEvent(ctx, *oldSerial, "adjusted_out", on, "Warranty claim: faulty unit written off");
    }
    // The cover follows the new unit and can be claimed again. Its end date is left alone, so a
    // replacement does not lengthen the warranty.
    if (claim.coverId) {
      db.run("UPDATE warranty_cover SET serial_id = ?2, status = 'active', updated_at = ?3 WHERE id = ?1",
             *claim.coverId, newSerial, ctx.now());
    }
    out.serialId = newSerial;
    return out;
  }
  // No quantity given means one unit. For a line of 3000, anything from 1 to 3000 passes and 3001
  // is refused.
  const std::int64_t qty = how.qty.value_or(1000);
  if (qty <= 0 || qty > line->get<std::int64_t>(0)) {
    throw DomainError("claim.qty_invalid", "The quantity must be above 0 and at most what was sold");
  }
  if (keepsStock) {
    out.movementId = inventory::postLotAdjustment(ctx, productId, -qty, std::nullopt, "Warranty replacement", {});
  }
  out.qty = qty;
  if (claim.coverId) {
    // The status condition keeps a cover voided in the meantime from coming back to life.
    db.run("UPDATE warranty_cover SET status = 'active', updated_at = ?2 WHERE id = ?1 AND status = 'claimed'",
           *claim.coverId, ctx.now());
  }
  return out;
}

}  // namespace

nlohmann::json claimResolve(Ctx& ctx, const ClaimResolveArgs& args) {
  auto& db = ctx.db();
  auto row = db.get("SELECT build_id, document_id, document_line_id, cover_id, product_id, serial_id, party_id, "
                    "outcome FROM warranty_claim WHERE id = ?1 AND org_id = ?2",
                    args.id, ctx.orgId());
  if (!row) throw DomainError("claim.not_found", "This claim no longer exists");
  // A claim is resolved once, which also keeps the stock postings of a replacement from running
  // twice.
  if (row->get<std::string>(7) != "open") throw DomainError("claim.closed", "This claim is already closed");
  // The values follow the column order of the query above, after the id.
  const Claim claim{args.id,          row->get<Opt>(0), row->get<Opt>(1), row->get<Opt>(2),          row->get<Opt>(3),
                    row->get<Opt>(4), row->get<Opt>(5), row->get<std::string>(6)};
  const ClaimResolution& how = args.resolution;
  const std::string on = how.on.value_or(inventory::todayOf(ctx));
  // A blank note becomes null, so it counts as missing for a rejection and cannot wipe the claim's
  // existing notes.
  const Opt note = how.note && !trimmed(*how.note).empty() ? Opt(trimmed(*how.note)) : std::nullopt;
  const std::string& outcome = how.outcome;

  Opt returnId, eventSerial;
  Replacement replacement;
  if (outcome == "rejected" && !note) throw DomainError("claim.note_required", "Say why the claim is rejected");
  if (outcome == "refunded") {
    checkRefundReturn(db, ctx.orgId(), claim, how.returnDocumentId);
    returnId = how.returnDocumentId;
  } else if (outcome == "replaced") {
    replacement = replaceUnit(ctx, claim, how, on);
    eventSerial = replacement.serialId;
  }
  // A replacement has already dealt with the cover in replaceUnit. The other outcomes free it here
  // for a later claim.
  if (outcome != "replaced" && claim.coverId) {
    db.run("UPDATE warranty_cover SET status = 'active', updated_at = ?2 WHERE id = ?1 AND status = 'claimed'",
           *claim.coverId, ctx.now());
  }
  // COALESCE keeps the notes written at opening when no new one is given, and a quantity of 0 is
  // stored as null.
  db.run("UPDATE warranty_claim SET outcome = ?2, outcome_on = ?3, return_document_id = ?4, "
         "replacement_serial_id = ?5, replacement_qty = ?6, stock_movement_id = ?7, notes = COALESCE(?8, notes), "
         "updated_at = ?9 WHERE id = ?1",
         args.id, outcome, on, returnId, replacement.serialId,
         replacement.qty > 0 ? std::optional<std::int64_t>(replacement.qty) : std::nullopt, replacement.movementId,
         note, ctx.now());
  // The check waits until the stock postings and serial changes are both done, as they are out of
  // step midway through a swap.
  if (replacement.serialId || replacement.qty > 0) {
    if (claim.productId) inventory::checkSerialCounts(ctx, {*claim.productId});
  }
  // The outcome itself serves as the kind of the history entry.
  claimEvent(ctx, args.id, outcome, on, eventSerial, returnId, note);
  return nullptr;
}

}  // namespace vorn::areas::warranty
